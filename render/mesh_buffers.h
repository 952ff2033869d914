// A mesh's arrays on the graphics side, for mesh drawing. At its first draw
// every array its surfaces draw from is uploaded: arrays the render pass never
// rewrites go into one static buffer, indices into one index buffer, and the
// arrays a deformation rewrites (points, normals, lit vertices) into one
// stream buffer sent again, in one upload, at the first draw after the pass
// reports a change. The arrays of a drawn mesh are otherwise fixed: code that
// changes them calls forgetMeshBuffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "object/mesh.h"
#include "platform/gl_vertex_data.h"

// One array a surface draws from, as drawing chose it.
struct DrawnArray {
    const void* source;
    size_t bytes;
    uint32_t vertices;  // vertex arrays: vertices held; indices: unused
    bool indices;
};

// Where an uploaded array lies.
struct BufferedArray {
    const void* source;
    size_t offset;
    size_t bytes;
    uint32_t reach;  // vertex arrays: vertices held; index arrays: highest index + 1
    uint32_t count;  // index arrays: indices held
    uint8_t indices;
    uint8_t changing;
};

struct MeshBuffers {
    MeshDrawData drawData;  // first member: freeMesh releases the record through it
    VertexBuffer fixed;
    VertexBuffer changing;
    VertexBuffer indices;
    BufferedArray* arrays;  // sorted by source
    int arrayCount;
    VertexDataPart* changingParts;  // the stream buffer's upload
    int changingPartCount;
    uint32_t context;  // the context the buffers were made in
    int changes;       // the render pass rewrites the shape
    int stale;         // rewritten since the last upload
    int uploaded;
    int failed;  // the driver refused storage: client arrays from then on
};

using ArrayCollector = void (*)(const Mesh* mesh, std::vector<DrawnArray>* out);

// The mesh's buffers for this draw, uploaded or brought up to date, or nullptr
// when it draws from client arrays. `collect` lists the arrays drawing uses.
MeshBuffers* meshBuffersFor(Mesh* mesh, ArrayCollector collect);
const BufferedArray* findBufferedArray(const MeshBuffers* buffers, const void* source);
