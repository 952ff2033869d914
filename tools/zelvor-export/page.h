// The share page: one HTML file that plays the show offline from file://.
// Browsers refuse ES modules from file://, so three.js and its glTF loader
// (from the npm package `three`) go into the page as data: URLs named by an
// import map, with their relative imports rewritten to the mapped names; the
// show goes in as the base64 of its .glb, the music as an Ogg data: URL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where the `three` package is: $ZELVOR_THREE, the copy beside the program
// in the build tree, or the one installed with it (PREFIX/share/zelvor/three).
// Empty when none holds the modules the page needs.
std::string findThreePackage();

struct PageContent {
    std::string title;
    std::vector<uint8_t> glb;
    std::vector<uint8_t> ogg;  // empty: a page without music
};

// The page, or an empty string with `error` set when the modules cannot be
// read from `threeFolder`.
std::string buildPage(const PageContent& content, const std::string& threeFolder, std::string* error);

std::string base64(const uint8_t* data, size_t size);
