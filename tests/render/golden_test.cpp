// One composite frame compared with a small golden image kept in the
// repository: a lit smooth quad, a planar-textured quad, a half-opaque quad
// and a reflective transparent quad. Software rasterisers differ by a few
// units at edges, so a channel may differ by 8 and 1% of pixels by more.
// ZELVOR_UPDATE_GOLDEN=1 rewrites the image (review it before committing).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/gl_helpers.h"
#include "render/render.h"
#include "render_fixtures.h"

using namespace fixtures;

namespace {

const std::string kGoldenPath = std::string(ZELVOR_SOURCE_DIR) + "/tests/render/golden/composite_64.ppm";

// Binary PPM, top row first (the frame comes bottom row first).
std::vector<uint8_t> toPpm(const std::vector<uint8_t>& rgb) {
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = kHeight - 1; y >= 0; --y)
        out.insert(out.end(), rgb.begin() + y * kWidth * 3, rgb.begin() + (y + 1) * kWidth * 3);
    return out;
}

Mesh* placed(Mesh* m, float x, float y) {
    for (int i = 0; i < 12; i += 3) {
        m->points[i] += x;
        m->points[i + 1] += y;
    }
    return m;
}

class Golden : public GlTest {};

TEST_F(Golden, CompositeFrameMatchesTheStoredImage) {
    glClearColor(0.1f, 0.1f, 0.25f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Light light{};
    light.type = kLightPoint;
    light.glLight = GL_LIGHT0;
    light.intensity = 1;
    light.color[0] = 1;
    light.color[1] = 0.9f;
    light.color[2] = 0.7f;
    light.position[0] = -4;
    light.position[1] = -2;  // drawing y +2
    light.position[2] = 0;
    setAmbientLight(1, 1, 1, 0.1f);
    setupLight(&light);

    Mesh* lit = placed(makeQuad(1.5f, -8, 220, 220, 255), -2, 2);
    lit->surfaces[0].smoothing = 1;
    drawObject(lit, 0);

    Mesh* textured = placed(makeQuad(1.5f, -8, 0, 0, 0), 2, 2);
    givePlanarUvs(textured, 0);
    textured->surfaces[0].textured = 1;
    textured->surfaces[0].image = makeImage(Rgb{{250, 120, 0}}, Rgb{{0, 160, 90}}, 8);
    drawObject(textured, 0);

    Mesh* half = placed(makeQuad(1.5f, -8, 255, 0, 0), -2, -2);
    half->opacity = 0.5f;
    drawObject(half, 0);

    Mesh* glass = placed(makeQuad(1.5f, -8, 40, 40, 90), 2, -2);
    glass->surfaces[0].transparent = 1;
    givePlanarUvs(glass, 0);
    glass->surfaces[0].reflectionImage = makeImage(Rgb{{90, 90, 90}}, Rgb{{30, 200, 30}}, 8);
    drawObject(glass, 0);
    drawObject(glass, 1);
    disableLight(&light);

    std::vector<uint8_t> ppm = toPpm(offscreenReadRgb());
    if (getenv("ZELVOR_UPDATE_GOLDEN")) {
        std::ofstream(kGoldenPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(ppm.data()), std::streamsize(ppm.size()));
        GTEST_SKIP() << "golden image rewritten";
    }
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << kGoldenPath;
    std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(golden.size(), ppm.size());
    size_t header = ppm.size() - size_t(kWidth * kHeight * 3);
    int off = 0, worst = 0;
    for (size_t i = header; i < ppm.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ppm[i + c]) - int(golden[i + c])));
        worst = std::max(worst, d);
        off += d > 8;
    }
    EXPECT_LE(off, kWidth * kHeight / 100) << "largest difference " << worst;
}

}  // namespace
