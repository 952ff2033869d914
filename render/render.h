// The scene render pass, mesh drawing with surface state, and particles.
// Everything here runs on the thread that owns the OpenGL context and keeps
// its state in fixed module records: drawing a frame allocates nothing once
// each mesh has been drawn (its first draw uploads its buffers).
#pragma once

#include "base/render_settings.h"
#include "object/mesh.h"
#include "scene/scene.h"

// Scene pass. The settings say how the frame is drawn; the caller reads them
// once where its frame starts. Without them the original look is drawn.
int renderScene(Scene* scene, const RenderSettings& render = RenderSettings());
int applyItemTransform(const ItemTransform* transform, float scale);
void setupProjection(Scene* scene, float time, const RenderSettings& render = RenderSettings());
// The same projection with other depth planes than kNearPlane and kFarPlane
// (the LightWave look's fitted ones).
void setupProjection(Scene* scene, float time, const RenderSettings& render, float nearPlane, float farPlane);
void applyCameraView(const Camera* camera);
void setAmbientLight(float red, float green, float blue, float intensity);
int setupLight(Light* light);
void drawObjectPass(Scene* scene, int pass, float time, const RenderSettings& render = RenderSettings());
int drawObject(Mesh* mesh, int pass, const RenderSettings& render = RenderSettings());

// Each image sequence of the mesh shows the frame due at `sceneFrame`
// (uploading it the first time); the LightWave look calls it per object.
void showSequenceFrames(Mesh* mesh, int sceneFrame);

// Mesh drawing
void drawMesh(Mesh* mesh, int pass, const RenderSettings& render = RenderSettings());
// Where the context offers buffer objects, a mesh's arrays are uploaded at its
// first draw and drawn from the graphics side (render/mesh_buffers.h). The
// pass reports every rewrite of a mesh's points, normals or lit vertices, and
// the next draw sends them again; code that changes a drawn mesh's arrays in
// any other way forgets its buffers first. freeMesh releases them.
void noteShapeChanged(Mesh* mesh);
void forgetMeshBuffers(Mesh* mesh);
// Uploads the mesh's arrays now, in the current context, where a first draw
// would: the player does so for every loaded mesh before playing, so that no
// object's first appearance waits on an upload or adds to memory in play.
void uploadMeshBuffers(Mesh* mesh);
// The precalculation flags of the frame being drawn (renderScene sets them
// for its frame); nullptr draws every object, surface and triangle.
void setPrecalcStream(PrecalcStream* stream);
PrecalcStream* precalcStreamOfFrame();
// The scene time (seconds) surface envelopes are evaluated at; the scene pass
// sets it at the start of each frame.
void setSurfaceTime(float seconds);
// Light-model state of the LightWave look, set before its objects are drawn
// and put back to the original look's afterwards (particles and the overlay
// follow).
void beginLitDrawing();
void finishLitDrawing();

// Particles
constexpr int kMaxParticlesPerEmitter = 100000;

struct Particle {
    float origin[3];
    float offset[3];
    float direction[3];
    float speed;
    float life;
};

struct ParticleEmitter {
    int count;
    int mode;  // 1 fountain, 2 burst, other: frozen
    float lifeScale;
    float gravity;
    float speedScale;
    float riseScale;
    float size;
    Mesh* mesh;
    Particle* particles;
    // Set where emitters follow their parents: new particles start at
    // `standpoint`, where the null's item stands with its ancestors (kept up
    // to date by drawParticles), instead of at the mesh's own position.
    bool followsParents;
    bool fromPivots;  // the ancestors carry it from their pivot points (the look's rule)
    const SceneItem* item;
    float standpoint[3];
};

// The particle module's state for a run, from particlesSetup (which seeds
// the random generator) to particlesShutdown (which forgets the emitters and
// the sprite: call it before their tracked blocks are released).
struct ParticleConfig {
    // setupParticles loads the particle sprite only when the scene has an
    // emitter (scenes of the user's own, which seldom use it).
    bool spriteOnDemand = false;
    // The set-up's "PARTICLE->" lines go to standard error instead of
    // standard output, which then carries a video stream.
    bool linesToStandardError = false;
};
void particlesSetup(const ParticleConfig& config);
void particlesShutdown();
// Builds the emitters from `scene` (the player passes its current scene),
// loading the sprite through `context`, whose look says whether the emitters
// follow their parents; without a scene, logs "Can't grab scene !" and
// builds none.
void setupParticles(Scene* scene, const LoadContext& context);
// Draws with the camera's view as the current model-view matrix, which it
// leaves as it found it. Emitters that follow their parents are placed at the
// scene's time first.
void drawParticles(float tick);
// On: drawParticles draws every particle where it is without moving it (the
// paused player). Off by default.
void setParticlesFrozen(bool frozen);
// kOk when `name` carries all eight numbers with a usable count, kErrBadValue
// otherwise.
int parseEmitterName(const char* name, ParticleEmitter* emitter);
void spawnParticle(ParticleEmitter* emitter, int index);
void updateParticle(ParticleEmitter* emitter, int index);
int particleEmitterCount();
ParticleEmitter* particleEmitter(int index);

// Mesh drawing's state for a run, from meshDrawSetup to meshDrawShutdown: no
// precalculation stream, client arrays, and the vertex-data counters and
// buffer switch as the environment sets them (platform/gl_vertex_data.h).
void meshDrawSetup();
void meshDrawShutdown();
