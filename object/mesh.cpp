// Release of a mesh's arrays. Every pointer released is set to null and the
// counts are left alone, so freeing twice is harmless. The clip table belongs
// to the image list once its images are loaded and is never released here.
#include "object/mesh.h"

#include "base/status.h"
#include "data/memory.h"

namespace {
template <class T>
void release(T*& block) {
    trackedFree(block);
    block = nullptr;
}

void releaseUvArrays(UvMap& map) {
    release(map.positions);
    release(map.pointUvs);
    release(map.vmadEntries);
    release(map.uvs);
    release(map.normals);
}
}  // namespace

int freeMesh(Mesh* mesh) {
    if (!mesh) return kErrMissing;
    if (MeshDrawData* data = mesh->drawData) {
        mesh->drawData = nullptr;
        data->release(data);
    }
    release(mesh->points);
    release(mesh->basePoints);
    release(mesh->normals);
    release(mesh->baseNormals);
    release(mesh->polygons);
    release(mesh->triangles);
    for (MorphMap& morph : mesh->morphs) {
        release(morph.deltas);
        release(morph.normals);
    }
    for (UvMap& slot : mesh->uvMaps) releaseUvArrays(slot);
    if (mesh->surfaces) {
        for (int i = 0; i < mesh->surfaceCount; ++i) {
            Surface& surface = mesh->surfaces[i];
            release(surface.indices);
            release(surface.planarUvs);
            if (surface.uvMap) releaseUvArrays(*surface.uvMap);
            release(surface.uvMap);
            releaseSurfaceLayers(surface.layers);
        }
    }
    for (int i = 0; i < mesh->envelopeCount && mesh->envelopes; ++i)
        release(mesh->envelopes[i].envelope.firstKey);
    release(mesh->envelopes);
    for (VertexColorMap& map : mesh->vertexColorMaps) release(map.colors);
    for (int i = 0; i < mesh->sequenceCount && mesh->sequences; ++i) {
        ClipSequence& sequence = mesh->sequences[i];
        for (int k = 1; k < sequence.frameCount && sequence.frames; ++k) release(sequence.frames[k].pixels);
        release(sequence.frames);
    }
    release(mesh->sequences);
    releaseLitSurfaces(mesh);
    release(mesh->surfaces);
    return kOk;
}
