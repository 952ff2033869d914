// Buffer calls are looked up through the context's own lookup, under their
// OpenGL 1.5 names when the context's version has them and under the ARB
// extension's names otherwise (the same functions under older names).
// Client draws are counted from the context's own state: which arrays are
// switched on, which of them read client memory, and their element sizes.
#include "platform/gl_vertex_data.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/memory.h"

namespace {

// Filled in the same order as the name tables below. The slots stay null until a lookup for this
// context succeeds.
struct BufferCalls {
    PFNGLGENBUFFERSPROC gen;
    PFNGLDELETEBUFFERSPROC remove;
    PFNGLBINDBUFFERPROC bind;
    PFNGLBUFFERDATAPROC data;
    PFNGLBUFFERSUBDATAPROC subData;
    PFNGLGETBUFFERPARAMETERIVPROC parameter;
};

const char* const kCoreNames[] = {"glGenBuffers", "glDeleteBuffers", "glBindBuffer",
                                  "glBufferData", "glBufferSubData", "glGetBufferParameteriv"};
const char* const kArbNames[] = {"glGenBuffersARB", "glDeleteBuffersARB", "glBindBufferARB",
                                 "glBufferDataARB", "glBufferSubDataARB", "glGetBufferParameterivARB"};

struct VertexDataState {
    // Starts at 1 so that 0 in a record can mean "never made". Each context change increments it.
    uint32_t context = 1;  // serial of the current context, never reset
    // Also 0 when the check failed. Only 1 allows any buffer call.
    int offered = -1;      // -1: not yet asked in this context
    int environment = 1;   // ZELVOR_VERTEX_BUFFERS, read with `offered`
    int allowed = -1;
    GlFunctionLookup lookup = nullptr;
    BufferCalls calls = {};
    VertexDataCounters counters = {};
    // Buffers made in the current context and not yet released. The count and the bytes are both
    // dropped on a context change.
    size_t live = 0;
    size_t liveBytes = 0;
};
VertexDataState g;

bool switchedOffByEnvironment() {
    const char* value = getenv("ZELVOR_VERTEX_BUFFERS");
    if (!value) return false;
    return strcmp(value, "0") == 0 || strcasecmp(value, "off") == 0 || strcasecmp(value, "no") == 0 ||
           strcasecmp(value, "false") == 0;
}

// "4.5 (Compatibility Profile) Mesa 22.3.6", "1.4 Mesa 22.3.6", "2.1.0 ...":
// the version number comes first.
bool versionAtLeast15(const char* version) {
    if (!version) return false;
    char* end = nullptr;
    long major = strtol(version, &end, 10);
    if (end == version || *end != '.') return false;
    long minor = strtol(end + 1, nullptr, 10);
    return major > 1 || (major == 1 && minor >= 5);
}

bool hasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    size_t length = strlen(name);
    for (const char* at = extensions; (at = strstr(at, name)) != nullptr; at += length) {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

template <class T>
bool lookUp(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(g.lookup(name));
    return *slot != nullptr;
}

bool lookUpCalls(const char* const names[6]) {
    BufferCalls& c = g.calls;
    // Uses & instead of && so every call is looked up. The table is cleared on any miss.
    bool all = lookUp(&c.gen, names[0]) & lookUp(&c.remove, names[1]) & lookUp(&c.bind, names[2]) &
               lookUp(&c.data, names[3]) & lookUp(&c.subData, names[4]) & lookUp(&c.parameter, names[5]);
    if (!all) c = BufferCalls();
    return all;
}

bool offered() {
    // The answer is cached until vertexDataContextChanged sets this back to -1.
    if (g.offered >= 0) return g.offered == 1;
    g.offered = 0;
    g.environment = switchedOffByEnvironment() ? 0 : 1;
    // With no lookup, the answer stays 0 for this context, and the environment was still read
    // above.
    if (!g.lookup) return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!contextOffersVertexBuffers(version, extensions)) return false;
    g.offered = lookUpCalls(versionAtLeast15(version) ? kCoreNames : kArbNames) ? 1 : 0;
    return g.offered == 1;
}

bool current(const VertexBuffer* buffer) { return buffer && buffer->name && buffer->context == g.context; }

// Keeps this module's byte total and the external tracked total moving together. For example,
// going from 100 to 300 bytes removes 100 and adds 300 in both.
void setLiveBytes(VertexBuffer* buffer, size_t bytes) {
    g.liveBytes -= buffer->bytes;
    trackedExternalRemove(buffer->bytes);
    buffer->bytes = bytes;
    g.liveBytes += bytes;
    trackedExternalAdd(bytes);
}

// Any type not listed (GL_FLOAT, GL_INT and the like) counts as 4 bytes.
size_t typeBytes(GLint type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_DOUBLE:
            return 8;
        default:
            return 4;
    }
}

struct ClientArray {
    GLenum array;
    GLenum binding;
    GLenum size;  // 0: always three components (normals)
    GLenum type;
    GLenum stride;
};

const ClientArray kClientArrays[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
     GL_VERTEX_ARRAY_STRIDE},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_BUFFER_BINDING, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, GL_TEXTURE_COORD_ARRAY_SIZE,
     GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_BUFFER_BINDING, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE,
     GL_COLOR_ARRAY_STRIDE},
};

// Bytes per vertex of the switched-on arrays that read client memory: what
// the driver copies for every vertex a draw references.
size_t clientBytesPerVertex(bool buffers) {
    size_t total = 0;
    for (const ClientArray& a : kClientArrays) {
        if (!glIsEnabled(a.array)) continue;
        // The defaults of 3 components and 0 binding stand when they are not queried: normals have
        // no size query, and there is no binding without buffer objects.
        GLint binding = 0, size = 3, type = GL_FLOAT, stride = 0;
        if (buffers) glGetIntegerv(a.binding, &binding);
        // An array bound to a buffer object reads nothing from client memory, so it adds no bytes.
        if (binding != 0) continue;
        if (a.size) glGetIntegerv(a.size, &size);
        glGetIntegerv(a.type, &type);
        glGetIntegerv(a.stride, &stride);
        // A nonzero stride is the distance between vertices and counts in full. With no stride,
        // for example, 3 GL_FLOAT components count as 12 bytes.
        total += stride > 0 ? size_t(stride) : size_t(size) * typeBytes(type);
    }
    return total;
}

size_t referencedVertices(int count, const uint32_t* indices) {
    if (count <= 0 || !indices) return 0;
    uint32_t low = UINT32_MAX, high = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t v = indices[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    // Counts every vertex between the lowest and highest index. For example, indices {5, 9, 7}
    // give 9 - 5 + 1 = 5.
    return size_t(high - low) + 1;
}

}  // namespace

bool contextOffersVertexBuffers(const char* version, const char* extensions) {
    return versionAtLeast15(version) || hasExtension(extensions, "GL_ARB_vertex_buffer_object");
}

bool vertexBuffersUsable() {
    if (!offered()) return false;
    return g.allowed >= 0 ? g.allowed == 1 : g.environment == 1;
}

void setVertexBuffersAllowed(int allowed) { g.allowed = allowed < 0 ? -1 : allowed ? 1 : 0; }

bool uploadVertexBuffer(VertexBuffer* buffer, bool indices, VertexBufferUse use, const VertexDataPart* parts,
                        int count) {
    if (!buffer || !vertexBuffersUsable()) return false;
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].bytes;
    // The size is read back through a GLint to learn whether the storage
    // was granted.
    if (total == 0 || total > size_t(INT_MAX)) return false;
    if (!current(buffer)) {
        *buffer = VertexBuffer();
        g.calls.gen(1, &buffer->name);
        if (!buffer->name) return false;
        buffer->context = g.context;
        ++g.live;
    }
    GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    GLenum usage = use == kBufferStream ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    g.calls.bind(target, buffer->name);
    // A single part goes straight into glBufferData. Several parts are placed end to end: for
    // parts of 48 and 24 bytes, storage of 72 is allocated and the second part goes at offset 48.
    if (count == 1) {
        g.calls.data(target, GLsizeiptr(total), parts[0].data, usage);
    } else {
        g.calls.data(target, GLsizeiptr(total), nullptr, usage);
        size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            if (parts[i].bytes)
                g.calls.subData(target, GLintptr(offset), GLsizeiptr(parts[i].bytes), parts[i].data);
            offset += parts[i].bytes;
        }
    }
    GLint granted = 0;
    g.calls.parameter(target, GL_BUFFER_SIZE, &granted);
    // Unbinding leaves the target on client memory, as drawing code elsewhere expects.
    g.calls.bind(target, 0);
    // The counters grow even when the storage turns out to be refused.
    g.counters.uploads += 1;
    g.counters.uploadBytes += total;
    g.counters.bytesSent += total;
    // A size different from the one asked for means the driver did not grant the storage.
    if (size_t(granted) != total) {
        releaseVertexBuffer(buffer);
        return false;
    }
    // Only a change in size touches the byte totals. Re-uploading the same size leaves them as
    // they are.
    if (buffer->bytes != total) setLiveBytes(buffer, total);
    return true;
}

void releaseVertexBuffer(VertexBuffer* buffer) {
    if (!buffer) return;
    if (current(buffer)) {
        g.calls.remove(1, &buffer->name);
        // Setting the size to 0 takes the buffer's bytes off both totals.
        setLiveBytes(buffer, 0);
        --g.live;
    }
    *buffer = VertexBuffer();
}

bool vertexBufferCurrent(const VertexBuffer* buffer) { return current(buffer); }
uint32_t vertexDataContext() { return g.context; }

void bindArraySource(const VertexBuffer* buffer) {
    if (g.offered != 1) return;
    // A stale or null buffer binds 0, so the arrays pointed at next read client memory.
    g.calls.bind(GL_ARRAY_BUFFER, current(buffer) ? buffer->name : 0);
}

void unbindVertexBuffers() {
    if (g.offered != 1) return;
    g.calls.bind(GL_ARRAY_BUFFER, 0);
    g.calls.bind(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void drawTriangles(int count, const uint32_t* indices, const VertexBuffer* indexBuffer, size_t offset) {
    bool buffers = g.offered == 1;
    bool fromBuffer = buffers && current(indexBuffer);
    size_t perVertex = clientBytesPerVertex(buffers);
    // Client vertex arrays count for every vertex in the referenced index range, taken from the
    // client copy of the indices even when the draw reads them from a buffer.
    size_t sent = perVertex ? perVertex * referencedVertices(count, indices) : 0;
    if (fromBuffer) {
        g.calls.bind(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->name);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
    } else {
        if (buffers) g.calls.bind(GL_ELEMENT_ARRAY_BUFFER, 0);
        // Indices read from client memory add 4 bytes each. For example, 36 indices add 144 bytes.
        sent += size_t(count > 0 ? count : 0) * sizeof(uint32_t);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices);
    }
    g.counters.bytesSent += sent;
    // A draw counts as a buffer draw only when its indices came from a buffer and no switched-on
    // array read client memory.
    if (fromBuffer && sent == 0)
        g.counters.bufferDraws += 1;
    else
        g.counters.clientDraws += 1;
}

const VertexDataCounters& vertexDataCounters() { return g.counters; }
size_t liveVertexBuffers() { return g.live; }
size_t liveVertexBufferBytes() { return g.liveBytes; }

void vertexDataContextChanged(GlFunctionLookup lookup) {
    g.lookup = lookup;
    // The buffers died with the context, so their bytes leave the tracked total without any delete
    // call.
    trackedExternalRemove(g.liveBytes);
    g.live = 0;
    g.liveBytes = 0;
    g.offered = -1;
    // Moving the serial marks every record made before as stale, both here and in the shader
    // code's cache.
    ++g.context;
}

void vertexDataSetup(int allowed) {
    setVertexBuffersAllowed(allowed);
    // Only the switch and the counters are reset. The serial and the lookup are kept.
    g.counters = VertexDataCounters();
}

void vertexDataShutdown() { vertexDataSetup(-1); }
