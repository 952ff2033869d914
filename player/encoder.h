// Finished videos through ffmpeg: the headless render pipes its YUV4MPEG2
// stream into an ffmpeg process found on PATH, which encodes it together with
// the rendered sound (a complete WAV file) into one file, picture and sound in
// sync. The codecs follow the container the file's name asks for.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

enum class Container { kNone, kMp4, kMkv, kWebm, kMov, kGif };

// The container a --render name asks for by its extension (any letter case),
// kNone for a name that is no finished video.
Container containerOf(const char* path);
// Whether the container carries sound (a GIF does not).
bool containerHasSound(Container container);

// The full name of `program` in a folder of PATH where it is an executable
// file, or "" when there is none.
std::string findOnPath(const char* program);

// ffmpeg's arguments (without the program name): the stream from standard
// input, the sound from `wav` when not empty, into `output`.
std::vector<std::string> encoderArguments(Container container, const std::string& wav,
                                          const std::string& output);

struct EncoderProcess {
    pid_t pid = -1;
    FILE* input = nullptr;  // the stream goes here
};

// Starts `ffmpeg` with `arguments` and a pipe on its standard input. kOk, or kErrWrite
// when the process cannot be started.
int encoderStart(EncoderProcess* encoder, const std::string& ffmpeg,
                 const std::vector<std::string>& arguments);
// Closes the pipe (the end of the stream) and waits for ffmpeg: 0 when it
// finished the file, kErrWrite when it failed or was killed.
int encoderFinish(EncoderProcess* encoder);
