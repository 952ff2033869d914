// The default show: its objects, pictures, tune and scene, described as data
// and built with the content writers. `buildShow` gives every file with the
// path it takes under the output folder; names use forward slashes there and
// the archive gives them their backslash entry names.
#pragma once
#include <string>
#include <vector>

#include "authoring/authoring.h"

namespace show {

struct ShowObject {
    std::string path;  // as the scene names it, e.g. "Objects/globe.lwo"
    authoring::LwoObject object;
};

struct ShowPicture {
    std::string path;  // as the objects name it, e.g. "Images/tiles.tga"
    authoring::Picture picture;
};

// Objects and pictures of the show (show_objects.cpp, show_pictures.cpp).
std::vector<ShowObject> showObjects();
std::vector<ShowPicture> showPictures();
authoring::Picture particlePicture();
// The scene, whose object items name the paths of showObjects() (show_scene.cpp).
authoring::LwsScene showScene();
// The tune (show_tune.cpp).
authoring::XmSong showTune();

// The precalculation of the scene: per record, the visibility of every item
// seen from the camera (show_precalc.cpp).
authoring::Bytes showPrecalc(const authoring::LwsScene& scene, const std::vector<ShowObject>& objects);

struct ShowFile {
    std::string path;  // relative to the output folder
    authoring::Bytes bytes;
};

// Every file of the show: DATAS/1.lws, DATAS/1.PRK, DATAS/Objects/..., DATAS/Images/...,
// C:/Tamsilo/LW/particle.tga and TORVELIN.XM. Empty when a writer refused its record.
std::vector<ShowFile> buildShow();

}  // namespace show
