// zelvor-export [options] [SCENE ...] -o OUT: the show (the default show
// without a scene) as glTF 2.0 or as a page that plays it. OUT's extension
// chooses: .glb one binary file, .gltf JSON with a .bin and the pictures
// beside it, .html one page that plays offline. Exit status 0 when OUT was
// written, 1 when a scene did not load or OUT could not be written, 2 for a
// usage mistake.
#pragma once

constexpr int kExportExitOk = 0;
constexpr int kExportExitFailed = 1;
constexpr int kExportExitUsage = 2;

int exportToolRun(int argc, char** argv);
