// Every OpenGL call that hands vertex data to the driver goes through here:
// buffer-object uploads, and triangle draws that read client-side arrays
// (counted by the vertices and indices they reference). The bytes sent are
// counted where they are sent, and benchmarks and tests read the count.
//
// Buffer objects (OpenGL 1.5, or ARB_vertex_buffer_object) are used only when
// the current context offers them and they are not switched off: by
// ZELVOR_VERTEX_BUFFERS=0 in the environment or by setVertexBuffersAllowed.
// Without them no buffer call is ever made and everything draws from client
// arrays. Buffers live in one context: a buffer made in an earlier context is
// known dead and is made again, never deleted through the wrong context.
#pragma once
#include <cstddef>
#include <cstdint>

// One buffer object, owned by its record; zero-filled means none yet.
struct VertexBuffer {
    uint32_t name;
    uint32_t context;  // the context it was made in
    size_t bytes;
};

// One of the arrays an upload sends, placed one after the other.
struct VertexDataPart {
    const void* data;
    size_t bytes;
};

enum VertexBufferUse : int {
    kBufferStatic = 0,  // sent once, drawn every frame
    kBufferStream = 1,  // sent again every frame it changes
};

struct VertexDataCounters {
    uint64_t bytesSent;  // uploads and client-array draws together
    uint64_t uploads;    // calls of uploadVertexBuffer
    uint64_t uploadBytes;
    uint64_t clientDraws;  // draws whose indices or some vertex array came from client memory
    uint64_t bufferDraws;  // draws that sent nothing
};

// Whether buffer objects are in use for the current context. The first call
// in a context looks at its version and extensions.
bool vertexBuffersUsable();
// 1 turns buffer objects on where the context offers them, 0 off, -1 (the
// start) leaves it to ZELVOR_VERTEX_BUFFERS.
void setVertexBuffersAllowed(int allowed);
// The rule applied to a context's version and extension strings.
bool contextOffersVertexBuffers(const char* version, const char* extensions);

// Replaces the buffer's whole contents with `parts`, one after the other, in
// one upload (vertex arrays, or indices when `indices`). Makes the buffer when
// it has none in this context. false when the driver refused the storage; the
// buffer is then released.
bool uploadVertexBuffer(VertexBuffer* buffer, bool indices, VertexBufferUse use, const VertexDataPart* parts,
                        int count);
void releaseVertexBuffer(VertexBuffer* buffer);
// Whether the buffer holds data in the current context.
bool vertexBufferCurrent(const VertexBuffer* buffer);
// The current context's serial: buffers made under another one are gone.
uint32_t vertexDataContext();
// The source of the vertex arrays pointed at next: the buffer, or client
// memory for nullptr.
void bindArraySource(const VertexBuffer* buffer);
// Back to client memory for both arrays and indices, as the rest of the
// player expects to find it.
void unbindVertexBuffers();

// glDrawElements of `count` unsigned indices as triangles. `indices` is the
// client copy; with `indexBuffer` the same values are read from that buffer at
// `offset` instead. Client arrays that are switched on count for the range of
// vertices the indices reference.
void drawTriangles(int count, const uint32_t* indices, const VertexBuffer* indexBuffer, size_t offset);

const VertexDataCounters& vertexDataCounters();
size_t liveVertexBuffers();
size_t liveVertexBufferBytes();

// Called by the platform code when a context is made current (with the
// context's function lookup) or destroyed (with nullptr): the buffers of the
// previous one are gone with it.
using GlFunctionLookup = void* (*)(const char* name);
void vertexDataContextChanged(GlFunctionLookup lookup);
// The module's state for a run: vertexDataSetup sets the switch (as
// setVertexBuffersAllowed) and the counters to zero; vertexDataShutdown puts
// the switch back to the environment and the counters to zero.
void vertexDataSetup(int allowed);
void vertexDataShutdown();
