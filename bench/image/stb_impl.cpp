// stb_image compiled with the project's own flags, as the benchmark's
// baseline decoder (never linked into the player).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
