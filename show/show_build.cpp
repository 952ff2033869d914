// Assembles every file of the show from its descriptions: objects, pictures,
// the scene, its precalculation, the particle sprite and the tune.
#include "show/show.h"

namespace show {

std::vector<ShowFile> buildShow() {
    std::vector<ShowFile> files;
    std::vector<ShowObject> objects = showObjects();
    for (const ShowObject& o : objects) files.push_back({"DATAS/" + o.path, authoring::writeLwo2(o.object)});
    for (const ShowPicture& p : showPictures()) {
        bool jpeg = p.path.size() > 4 && p.path.compare(p.path.size() - 4, 4, ".jpg") == 0;
        files.push_back({"DATAS/" + p.path,
                         jpeg ? authoring::writeJpeg(p.picture, 90) : authoring::writeTarga(p.picture, 24)});
    }
    authoring::LwsScene scene = showScene();
    std::string text = authoring::writeLws(scene);
    files.push_back({"DATAS/1.lws", authoring::Bytes(text.begin(), text.end())});
    files.push_back({"DATAS/1.PRK", showPrecalc(scene, objects)});
    // The particle sprite sits at the fixed path the player asks for, drive
    // folder included, so that packing the folder names the entry alike.
    files.push_back({"C:/Tamsilo/LW/particle.tga", authoring::writeTarga(particlePicture(), 32)});
    files.push_back({"TORVELIN.XM", authoring::writeXm(showTune())});
    for (const ShowFile& f : files)
        if (f.bytes.empty()) return {};
    return files;
}

}  // namespace show
