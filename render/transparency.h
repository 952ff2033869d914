// Back-to-front order for the LightWave look's transparent surfaces, which
// are mixed with what lies behind them and so must be drawn after it. The
// transparent pass queues each object with its model-view matrix instead of
// drawing it, then draws the queue farthest first (by the eye depth of each
// object's box centre); mesh drawing orders an object's transparent surfaces
// by their centres, and the triangles of a surface that can overlap itself
// (one that is not flat) by theirs. Cost per frame: one pass over the points
// of each queued object and over the vertices of each transparent surface,
// and for each surface that is not flat a sort of its triangles, O(n log n),
// whose indices are then sent from client memory.
#pragma once
#include <cstdint>

#include "base/render_settings.h"
#include "object/mesh.h"

// Records the mesh with the current model-view matrix; meshes without a
// surface of the transparent pass are left out.
void queueTransparentObject(Mesh* mesh, const RenderSettings& render);
// Draws the queued meshes through the transparent pass, farthest first, each
// under its own matrix, and empties the queue. Meshes at the same depth keep
// their queued order.
void drawQueuedTransparentObjects(const RenderSettings& render);

// Whether the surface is drawn in the transparent pass of the look.
bool drawnInTransparentPass(const Surface& s, const RenderSettings& render);

// The eye depth (distance along the view) of the centre of the positions
// reached by `indices`, under `modelView`.
float centreDepth(const float* positions, const uint32_t* indices, int triangleCount,
                  const float modelView[16]);
// The triangles farthest first, under `modelView`, in a list the module owns
// until the next call; nullptr when the triangles lie in one plane (they
// cannot overlap each other, so any order draws the same).
const uint32_t* trianglesBackToFront(const float* positions, const uint32_t* indices, int triangleCount,
                                     const float modelView[16]);

// Set-up and shut-down of the queue and the sorting room.
void transparencySetup();
void transparencyShutdown();
