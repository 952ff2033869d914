// The window layer: the player window, its OpenGL context and the main loop
// that drives the four player callbacks.
#pragma once

#include <cstdint>

#include "data/text.h"

struct PlayerWindow {
    Text768 title;
    int width;
    int height;
    int fullScreen;
    void* handle;
};

using PlayerCallback = void (*)();
using PlayerKeyCallback = void (*)(int key);

PlayerWindow& playerWindow();
int setInitCallback(PlayerCallback callback);
int setFrameCallback(PlayerCallback callback);
int setShutdownCallback(PlayerCallback callback);
int setKeyCallback(PlayerKeyCallback callback);
int windowRun();
void setViewport(int width, int height);
// The millisecond tick count the controller reads (a 32-bit counter).
uint32_t getTickCount();
