// The show's pictures, painted by small formulas: floor tiles, marble, a planet
// (JPEG), bricks, a sky for sphere-mapped reflections, the screen picture
// (JPEG), the scrolling ticker strip and the particle sprite. Sizes are powers
// of two so that textures need no rescaling; noise comes from a fixed hash, so
// every build paints the same pixels.
#include <algorithm>
#include <cmath>
#include <functional>

#include "show/show.h"

namespace show {
namespace {

using authoring::Picture;

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t toByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// u, v in 0..1, v = 0 at the top row.
Picture paint(int w, int h, const std::function<Rgb(float, float)>& colour) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c = colour((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
            uint8_t* px = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            px[0] = toByte(c.r);
            px[1] = toByte(c.g);
            px[2] = toByte(c.b);
            px[3] = 255;
        }
    return p;
}

float hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth value noise on a grid that wraps every `period` cells.
float noise(float u, float v, int period, int seed) {
    float x = u * float(period), y = v * float(period);
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

float fractal(float u, float v, int period, int seed) {
    float sum = 0, amplitude = 0.5f;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * noise(u, v, period << octave, seed + octave);
        amplitude *= 0.5f;
    }
    return sum / 0.9375f;
}

Picture tiles() {
    return paint(256, 256, [](float u, float v) {
        int cx = int(u * 4), cy = int(v * 4);
        float gx = std::fmod(u * 4, 1.0f), gy = std::fmod(v * 4, 1.0f);
        bool grout = gx < 0.04f || gy < 0.04f;
        Rgb light{0.78f, 0.74f, 0.66f}, dark{0.32f, 0.34f, 0.4f};
        Rgb base = (cx + cy) % 2 ? light : dark;
        float n = fractal(u, v, 8, 3) * 0.25f;
        if (grout) return Rgb{0.12f, 0.12f, 0.14f};
        return Rgb{base.r - n * 0.5f + 0.1f, base.g - n * 0.5f + 0.1f, base.b - n * 0.5f + 0.1f};
    });
}

Picture marble() {
    return paint(128, 256, [](float u, float v) {
        float veins = std::sin((u * 6 + fractal(u, v, 4, 7) * 3) * 6.2831853f);
        float t = std::pow(std::fabs(veins), 0.4f);
        return mix(Rgb{0.45f, 0.4f, 0.5f}, Rgb{0.95f, 0.93f, 0.9f}, t);
    });
}

Picture planet() {
    return paint(256, 128, [](float u, float v) {
        float h = fractal(u, v * 0.5f, 6, 11);
        float lat = std::fabs(v - 0.5f) * 2;
        if (lat > 0.86f) return Rgb{0.95f, 0.97f, 1.0f};  // ice caps
        if (h < 0.5f) return mix(Rgb{0.02f, 0.1f, 0.35f}, Rgb{0.1f, 0.35f, 0.7f}, h * 2);
        return mix(Rgb{0.15f, 0.5f, 0.15f}, Rgb{0.6f, 0.5f, 0.3f}, (h - 0.5f) * 2.5f);
    });
}

Picture bricks() {
    return paint(128, 128, [](float u, float v) {
        int row = int(v * 8);
        float x = u * 4 + (row % 2 ? 0.5f : 0);
        float bx = x - std::floor(x), by = v * 8 - float(row);
        if (bx < 0.05f || by < 0.1f) return Rgb{0.75f, 0.72f, 0.65f};
        float n = hash(int(std::floor(x)), row, 5) * 0.25f + fractal(u, v, 8, 9) * 0.2f;
        return Rgb{0.55f + n, 0.22f + n * 0.5f, 0.15f + n * 0.3f};
    });
}

// Sphere-map sky: bright zenith in the middle, horizon ring, dark ground
// towards the rim, with a few sun glints.
Picture sky() {
    return paint(128, 128, [](float u, float v) {
        float dx = u * 2 - 1, dy = v * 2 - 1;
        float r = std::sqrt(dx * dx + dy * dy);
        Rgb c = dy < 0 ? mix(Rgb{1.0f, 1.0f, 1.0f}, Rgb{0.3f, 0.55f, 1.0f}, std::min(r * 1.2f, 1.0f))
                       : mix(Rgb{0.9f, 0.7f, 0.5f}, Rgb{0.15f, 0.1f, 0.1f}, std::min(r * 1.4f, 1.0f));
        float sun = std::exp(-((dx + 0.3f) * (dx + 0.3f) + (dy + 0.35f) * (dy + 0.35f)) * 60);
        return Rgb{c.r + sun, c.g + sun, c.b + sun * 0.6f};
    });
}

// Concentric colour rings with a bright border: easy to see it mirrored on the back.
Picture screen() {
    return paint(256, 128, [](float u, float v) {
        if (u < 0.03f || u > 0.97f || v < 0.05f || v > 0.95f) return Rgb{0.9f, 0.9f, 0.95f};
        float dx = (u - 0.3f) * 2, dy = (v - 0.5f);
        float d = std::sqrt(dx * dx + dy * dy);
        float w = 0.5f + 0.5f * std::sin(d * 30 + u * 4);
        Rgb c = mix(Rgb{0.9f, 0.1f, 0.4f}, Rgb{0.1f, 0.8f, 0.9f}, w);
        if (u > 0.7f && v > 0.2f && v < 0.8f)
            c = mix(c, Rgb{1.0f, 0.85f, 0.1f}, 0.8f);  // a marker on the right
        return c;
    });
}

Picture ticker() {
    return paint(256, 32, [](float u, float v) {
        float x = std::fmod(u * 8, 1.0f);
        float arrow = std::fabs(v - 0.5f) * 0.8f;  // chevrons pointing right
        bool on = x > arrow && x < arrow + 0.3f;
        return on ? Rgb{1.0f, 0.85f, 0.2f} : Rgb{0.15f, 0.05f, 0.0f};
    });
}

}  // namespace

authoring::Picture particlePicture() {
    Picture p = paint(32, 32, [](float u, float v) {
        float dx = u * 2 - 1, dy = v * 2 - 1;
        float glow = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
        return Rgb{1.0f, 0.75f + 0.25f * glow, 0.4f + 0.6f * glow * glow};
    });
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = (float(x) + 0.5f) / 16 - 1, dy = (float(y) + 0.5f) / 16 - 1;
            float glow = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
            p.rgba[(size_t(y) * 32 + size_t(x)) * 4 + 3] = toByte(glow * glow);
        }
    return p;
}

std::vector<ShowPicture> showPictures() {
    return {{"Images/tiles.tga", tiles()},       {"Images/marble.tga", marble()},
            {"Images/planet.jpg", planet()},     {"Images/bricks.tga", bricks()},
            {"Images/sky.tga", sky()},           {"Images/screen.jpg", screen()},
            {"Images/ticker_scrt.tga", ticker()}};
}

}  // namespace show
