// One object loaded whole: its file found and read through the load
// context, then prepared for the look the context names.
#include <cstring>

#include "base/status.h"
#include "object/mesh.h"

// Mesh fields are reset before the file is read, so values left from an earlier load into the same
// mesh do not carry over.
int loadObject(Mesh* mesh, const char* path, float scale, const LoadContext& context,
               const ObjectRequest& request) {
    if (!mesh || !path) return kErrMissing;
    if (!textFits(path, sizeof mesh->path.s)) {
        reportError(context.report, "Error while loading %s !", path);
        return kErrObjectUnreadable;
    }
    mesh->path.set(path);
    mesh->unitScale = scale;
    mesh->phase = 0;
    mesh->opacity = 100.0f;
    mesh->morphCount = 0;
    memset(mesh->morphs, 0, sizeof mesh->morphs);
    mesh->uvMapCount = 0;
    memset(mesh->uvMaps, 0, sizeof mesh->uvMaps);

    FileBuffer file{};
    if (loadFile(&file, path, context.files, LoadHint{kContentObject, request.sceneFile, nullptr},
                 context.report) != kOk) {
        reportError(context.report, "Error while loading %s !", path);
        return kErrObjectUnreadable;
    }
    int status = readObject(mesh, &file, context, request);
    // The mesh is prepared for the context's look only after a successful read, and the file
    // buffer is freed whether reading or preparing succeeded or not.
    if (status == kOk) status = prepareMesh(mesh, context.render, context.report);
    freeFileBuffer(&file);
    return status;
}
