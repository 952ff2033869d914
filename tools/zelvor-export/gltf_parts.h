// What the scene part of the export asks of the mesh part: meshes with their
// morph targets, materials and pictures, shared between the scenes of a show.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "object/mesh.h"
#include "tools/zelvor-export/gltf_export.h"

// Pictures become glTF images and textures once each, whichever surfaces and
// scenes use them.
class PictureTable {
  public:
    explicit PictureTable(const PictureFiles& files) : files_(files) {}
    // The texture of `image`, or -1 when it holds no pixels to show.
    int textureOf(GltfDocument& doc, const Image* image);

  private:
    const PictureFiles& files_;
    std::map<const Image*, int> textures_;
    std::map<std::string, int> names_;
    int sampler_ = -1;
};

// A surface's material as written, for dissolves that fade it over time.
struct MaterialUse {
    int index = -1;
    float baseColor[4] = {1, 1, 1, 1};
};

struct MeshExport {
    int mesh = -1;  // -1: nothing of the object is drawn
    std::vector<MaterialUse> materials;
    int mapTargets = 0;         // one morph target per morph map, in map order
    bool blendTarget = false;   // then one more: the shape of the MorphTarget object
};

// Adds the object as the look draws it: one primitive per drawn surface from
// its lit vertices, morph targets for its morph maps and, with `target`, for
// the blend toward that object (the mesh is put back to its rest shape
// afterwards). A dissolving object's materials blend.
MeshExport exportMesh(GltfDocument& doc, PictureTable& pictures, Mesh* mesh, const Mesh* target, bool dissolves);

// sRGB-encoded 0..1 to linear light, as glTF's colour factors hold it.
float linearFromSrgb(float value);
