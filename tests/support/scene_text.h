// Scene files for tests, written as LightWave writes them: the one helper
// the tests that need a scene of their own build it with. Scenes of many
// items come from the content writers (authoring/authoring.h, writeLws);
// these pieces are for a test that needs a few exact lines.
#pragma once
#include <cstdio>
#include <string>

// A version 3 header, then the lines given.
inline std::string lws(const std::string& body) { return "LWSC\n3\n\n" + body; }

// A version 3 scene that plays frames 0 to `lastFrame` at `fps` frames a
// second, one frame a step, then the lines given.
inline std::string timedScene(const std::string& body, int lastFrame = 30, int fps = 30) {
    return lws("PreviewFirstFrame 0\nPreviewLastFrame " + std::to_string(lastFrame) +
               "\nPreviewFrameStep 1\nFramesPerSecond " + std::to_string(fps) + "\n" + body);
}

// An envelope block of one constant key.
inline std::string constantBlock(const char* value) {
    return std::string("{ Envelope\n  1\n  Key ") + value + " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}

// An item's motion of nine constant channels: position x y z, heading,
// pitch and bank (radians), scale 1.
inline std::string constantMotion(float x, float y, float z, float heading = 0, float pitch = 0,
                                  float bank = 0) {
    const float values[9] = {x, y, z, heading, pitch, bank, 1, 1, 1};
    std::string text = "NumChannels 9\n";
    for (int c = 0; c < 9; ++c) {
        char value[32];
        snprintf(value, sizeof value, "%g", double(values[c]));
        text += "Channel " + std::to_string(c) + "\n" + constantBlock(value);
    }
    return text;
}

// Writes `text` to the file `path`; false when it cannot be written whole.
inline bool writeTextFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool whole = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && whole;
}
