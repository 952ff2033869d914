// Draws a still textured mesh and a morphing one through both passes of a
// few frames in a fresh offscreen context, then reports on one line what the
// context offered and how the frames were sent, and writes the last frame's
// RGB bytes to the file named by its argument. The buffer tests run it in
// environments that switch buffer objects off or hide them from the context,
// which Mesa only reads when a process makes its first context.
#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "platform/gl_vertex_data.h"
#include "render_fixtures.h"

using namespace fixtures;

namespace {

Mesh* stillMesh() {
    Mesh* m = makeQuad(1, -5, 0, 0, 0);
    givePlanarUvs(m, 0);
    m->surfaces[0].textured = 1;
    m->surfaces[0].image = makeImage(Rgb{{255, 0, 0}}, Rgb{{0, 0, 255}});
    for (int i = 0; i < 12; i += 3) m->points[i] = m->basePoints[i] = m->points[i] - 2;
    return m;
}

Mesh* morphingMesh() {
    Mesh* m = makeQuad(1, -5, 0, 255, 0);
    m->surfaces[0].smoothing = 1;
    m->morphCount = 1;
    m->morphs[0].name.set("Shift");
    m->morphs[0].deltas = trackedArray<float>(12);
    for (int i = 0; i < 4; ++i) m->morphs[0].deltas[3 * i + 1] = 1.5f;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vertex_buffer_probe FRAME.rgb\n");
        return 2;
    }
    if (!offscreenCreate(kWidth, kHeight)) {
        fprintf(stderr, "no offscreen OpenGL context\n");
        return 1;
    }
    Mesh* meshes[2] = {stillMesh(), morphingMesh()};
    std::vector<uint8_t> frame;
    for (int f = 0; f < 3; ++f) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setMorphWeight(meshes[1], "Shift", 0.5f * float(f));
        for (int pass = 0; pass < 2; ++pass)
            for (Mesh* m : meshes) drawObject(m, pass);
        frame = offscreenReadRgb();
    }
    int errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 100) ++errors;
    const VertexDataCounters& c = vertexDataCounters();
    printf("usable %d version %s buffersMade %zu clientDraws %llu bufferDraws %llu errors %d\n",
           vertexBuffersUsable() ? 1 : 0, reinterpret_cast<const char*>(glGetString(GL_VERSION)),
           liveVertexBuffers(), static_cast<unsigned long long>(c.clientDraws),
           static_cast<unsigned long long>(c.bufferDraws), errors);
    for (Mesh* m : meshes) freeMesh(m);
    offscreenDestroy();
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 1;
    bool written = fwrite(frame.data(), 1, frame.size(), out) == frame.size();
    return fclose(out) == 0 && written ? 0 : 1;
}
