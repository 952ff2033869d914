// Layout: the arrays are sorted by address (for the lookup each pointer call
// makes) and laid out in that order in their buffers, so the stream buffer's
// parts are its arrays in table order. An array listed twice keeps its
// shortest length: nothing past what every lister vouched for is read. The
// record is a tracked block; its buffers count as tracked memory through the
// vertex-data wrapper.
#include "render/mesh_buffers.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "data/memory.h"
#include "render/render.h"

static_assert(offsetof(MeshBuffers, drawData) == 0, "freeMesh hands back the record's first member");

namespace {

MeshBuffers* recordOf(MeshDrawData* data) { return reinterpret_cast<MeshBuffers*>(data); }

void clearUpload(MeshBuffers* b) {
    releaseVertexBuffer(&b->fixed);
    releaseVertexBuffer(&b->changing);
    releaseVertexBuffer(&b->indices);
    trackedFree(b->arrays);
    trackedFree(b->changingParts);
    b->arrays = nullptr;
    b->changingParts = nullptr;
    b->arrayCount = 0;
    b->changingPartCount = 0;
    b->uploaded = 0;
}

void releaseRecord(MeshDrawData* data) {
    MeshBuffers* b = recordOf(data);
    clearUpload(b);
    trackedFree(b);
}

MeshBuffers* existingRecord(const Mesh* mesh) { return mesh->drawData ? recordOf(mesh->drawData) : nullptr; }

MeshBuffers* recordFor(Mesh* mesh) {
    if (MeshBuffers* b = existingRecord(mesh)) return b;
    MeshBuffers* b = trackedArray<MeshBuffers>(1);
    if (!b) return nullptr;
    b->drawData.release = releaseRecord;
    mesh->drawData = &b->drawData;
    return b;
}

// Arrays a deformation rewrites: the mesh's points and normals (morphs,
// morph targets) and every surface's lit vertices (rebuilt from them).
bool rewrittenByDeformation(const Mesh* mesh, const void* source) {
    if (source == mesh->points || source == mesh->normals) return true;
    for (int i = 0; i < mesh->surfaceCount; ++i) {
        const LitVertices* lit = mesh->surfaces[i].lit;
        if (lit && (source == lit->positions || source == lit->normals)) return true;
    }
    return false;
}

uint32_t highestIndexPlusOne(const uint32_t* indices, size_t count) {
    uint32_t high = 0;
    for (size_t i = 0; i < count; ++i) high = indices[i] > high ? indices[i] : high;
    return count ? high + 1 : 0;
}

// Sorted, one entry per address, empty arrays left out.
std::vector<DrawnArray> distinctArrays(std::vector<DrawnArray> list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const DrawnArray& a) { return !a.source || a.bytes == 0; }),
               list.end());
    std::sort(list.begin(), list.end(), [](const DrawnArray& a, const DrawnArray& b) {
        if (a.source != b.source) return std::less<const void*>()(a.source, b.source);
        return a.bytes < b.bytes;
    });
    auto same = [](const DrawnArray& a, const DrawnArray& b) { return a.source == b.source; };
    list.erase(std::unique(list.begin(), list.end(), same), list.end());
    return list;
}

// Fills the table and the parts of each buffer; offsets follow table order.
bool layOut(MeshBuffers* b, const Mesh* mesh, const std::vector<DrawnArray>& list,
            std::vector<VertexDataPart>* fixed, std::vector<VertexDataPart>* indices) {
    b->arrays = trackedArray<BufferedArray>(list.size());
    if (!b->arrays) return false;
    b->arrayCount = int(list.size());
    std::vector<VertexDataPart> changing;
    size_t ends[3] = {0, 0, 0};  // fixed, changing, indices
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawnArray& a = list[i];
        BufferedArray& e = b->arrays[i];
        e.source = a.source;
        e.bytes = a.bytes;
        e.indices = a.indices;
        e.changing = !a.indices && b->changes && rewrittenByDeformation(mesh, a.source);
        if (a.indices) {
            e.count = uint32_t(a.bytes / sizeof(uint32_t));
            e.reach = highestIndexPlusOne(static_cast<const uint32_t*>(a.source), e.count);
        } else {
            e.reach = a.vertices;
        }
        int slot = a.indices ? 2 : e.changing ? 1 : 0;
        e.offset = ends[slot];
        ends[slot] += a.bytes;
        std::vector<VertexDataPart>* parts = slot == 0 ? fixed : slot == 1 ? &changing : indices;
        parts->push_back({a.source, a.bytes});
    }
    if (changing.empty()) return true;
    b->changingParts = trackedArray<VertexDataPart>(changing.size());
    if (!b->changingParts) return false;
    std::copy(changing.begin(), changing.end(), b->changingParts);
    b->changingPartCount = int(changing.size());
    return true;
}

bool uploadParts(VertexBuffer* buffer, bool indices, VertexBufferUse use, const VertexDataPart* parts,
                 int count) {
    return count == 0 || uploadVertexBuffer(buffer, indices, use, parts, count);
}

bool upload(MeshBuffers* b, Mesh* mesh, ArrayCollector collect) {
    std::vector<DrawnArray> list;
    collect(mesh, &list);
    list = distinctArrays(std::move(list));
    std::vector<VertexDataPart> fixed, indices;
    bool ok = layOut(b, mesh, list, &fixed, &indices) &&
              uploadParts(&b->fixed, false, kBufferStatic, fixed.data(), int(fixed.size())) &&
              uploadParts(&b->changing, false, kBufferStream, b->changingParts, b->changingPartCount) &&
              uploadParts(&b->indices, true, kBufferStatic, indices.data(), int(indices.size()));
    if (!ok) {
        clearUpload(b);
        b->failed = 1;
        return false;
    }
    b->uploaded = 1;
    b->stale = 0;
    b->context = vertexDataContext();
    return true;
}

}  // namespace

MeshBuffers* meshBuffersFor(Mesh* mesh, ArrayCollector collect) {
    if (!mesh || !vertexBuffersUsable()) return nullptr;
    MeshBuffers* b = recordFor(mesh);
    if (!b || b->failed) return nullptr;
    // Buffers of a context that has gone are gone with it.
    if (b->uploaded && b->context != vertexDataContext()) clearUpload(b);
    if (!b->uploaded) return upload(b, mesh, collect) ? b : nullptr;
    if (!b->stale) return b;
    b->stale = 0;
    if (uploadParts(&b->changing, false, kBufferStream, b->changingParts, b->changingPartCount)) return b;
    clearUpload(b);
    b->failed = 1;
    return nullptr;
}

const BufferedArray* findBufferedArray(const MeshBuffers* b, const void* source) {
    if (!b || !source) return nullptr;
    const BufferedArray* begin = b->arrays;
    const BufferedArray* end = begin + b->arrayCount;
    const BufferedArray* at = std::lower_bound(begin, end, source, [](const BufferedArray& e, const void* s) {
        return std::less<const void*>()(e.source, s);
    });
    return at != end && at->source == source ? at : nullptr;
}

void noteShapeChanged(Mesh* mesh) {
    if (!mesh) return;
    MeshBuffers* b = vertexBuffersUsable() ? recordFor(mesh) : existingRecord(mesh);
    if (!b) return;
    b->stale = 1;
    if (b->changes) return;
    // Laid out as a still mesh: lay it out again with a stream buffer.
    b->changes = 1;
    clearUpload(b);
}

void forgetMeshBuffers(Mesh* mesh) {
    if (!mesh || !mesh->drawData) return;
    MeshDrawData* data = mesh->drawData;
    mesh->drawData = nullptr;
    data->release(data);
}
