// Loading through the player's modules, with the settings a run of
// `zelvor --lightwave` gives them, and the music through its sound layer.
#include "tools/zelvor-export/show_loading.h"

#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "base/render_settings.h"
#include "data/files.h"
#include "data/archive.h"
#include "data/memory.h"
#include "image/image.h"
#include "music/music.h"
#include "music/sound.h"
#include "object/load_context.h"
#include "player/command_line.h"
#include "player/launcher.h"

namespace {

// The original bytes of the pictures that are kept as they are, read again
// through the same lookup the codec used. Objects load on the calling thread
// (the load asks for one), so the list is not shared.
int capturePicture(void* user, Image* image, const ImageRequest& request) {
    // The decode comes first and its status is returned whatever happens here; failed decodes and
    // paths already captured are left alone.
    PictureFiles* capture = static_cast<PictureFiles*>(user);
    int status = loadImage(image, request);
    std::string path = image->path.c_str();
    if (status != kOk || capture->count(path)) return status;
    // The test is on substrings anywhere in the path and is case-sensitive, and any "tga" in the
    // path rules the picture out.
    bool kept = path.find("tga") == std::string::npos &&
                (path.find("jpg") != std::string::npos || path.find("png") != std::string::npos);
    if (!kept) return status;
    FileBuffer file{};
    Report quiet;
    // The lookup's messages go to a Report that is dropped, and a failed re-read only leaves the
    // picture out of the list.
    if (loadFile(&file, path.c_str(), request.files, request.hint, &quiet) == kOk && file.data && file.size > 0)
        (*capture)[path].assign(file.data, file.data + file.size);
    freeFileBuffer(&file);
    return status;
}

// Errors become problems and warnings notes; lines of any other kind are dropped.
void takeLines(const Report& report, std::vector<std::string>& problems, std::vector<std::string>& notes) {
    for (const ReportLine& line : report.lines) {
        if (line.kind == ReportKind::kError)
            problems.push_back(line.text.c_str());
        else if (line.kind == ReportKind::kWarning)
            notes.push_back(line.text.c_str());
    }
}

bool namedAsObject(const std::string& path) {
    for (const char* extension : {".lwo", ".lwob"}) {
        size_t n = strlen(extension);
        // Case-insensitive suffix test; the path must be longer than the extension, so ".lwo" on
        // its own is not an object.
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0) return true;
    }
    return false;
}

// An object on its own: a scene of one item standing at rest, seen by no
// camera and lit by nothing of its own, that plays no time.
bool objectScene(const std::string& path, const LoadContext& context, Scene* scene) {
    Mesh* mesh = trackedArray<Mesh>(1);
    // Nine constant channels: the first six hold 0 and the last three 1, the values the item keeps
    // at every frame.
    Envelope* channels = trackedArray<Envelope>(9);
    if (!mesh || !channels) return false;
    // The object loads at scale 1.0; a failure at any step returns false and the caller records
    // the path as not loaded.
    if (loadObject(mesh, path.c_str(), 1.0f, context) != kOk) return false;
    const float rest[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (int c = 0; c < 9; ++c)
        if (!setConstantEnvelope(&channels[c], rest[c])) return false;
    SceneItem* item = addItem(scene, kItemObject);
    if (!item) return false;
    item->mesh = mesh;
    item->channels = channels;
    item->channelCount = 9;
    scene->path.set(path.c_str());
    scene->meshes[0] = mesh;
    scene->meshCount = 1;
    scene->unitScale = 1;
    scene->framesPerSecond = 30;
    scene->previewFrameStep = 1;
    scene->zoomFactor = 3.2f;
    scene->frameWidth = 640;
    scene->frameHeight = 480;
    return true;
}

// Where the archive comes from, as the player decides it; false (with the
// player's line) when a named archive cannot be used.
bool openShowArchive(const ShowRequest& request, Archive* archive, std::vector<std::string>& problems) {
    // When an archive is named, an empty name means a run without one, and a named archive must
    // both open and be DAT1; otherwise it is closed and the run fails.
    if (request.archiveGiven) {
        if (request.archive.empty()) return true;
        Report said;
        if (openArchive(archive, request.archive.c_str(), &said) != kOk) {
            problems.push_back("Cannot open archive file (" + request.archive + ")");
            return false;
        }
        if (archiveIsDat1(archive)) return true;
        problems.push_back("Archive " + request.archive + " is not a DAT1 archive");
        closeArchive(archive);
        return false;
    }
    // Loose files given without an archive option mean no archive is opened.
    if (!request.files.empty()) return true;
    openDefaultArchive(archive);
    // In the build tree the show lies two folders above this program.
    std::string built = std::string(programFolder()) + "../../" + kDefaultArchive;
    struct stat st;
    if (!archiveIsOpen(archive) && stat(built.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        openArchive(archive, built.c_str());
    return true;
}

// A file held in memory for libsndfile's virtual I/O; `at` is the shared read and write position.
struct VirtualFile {
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
};

sf_count_t fileLength(void* user) { return sf_count_t(static_cast<VirtualFile*>(user)->bytes.size()); }
sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
    VirtualFile* f = static_cast<VirtualFile*>(user);
    // SEEK_SET and any unknown whence count from 0, and the result is clamped at 0, so from 10 a
    // SEEK_CUR of -20 lands on 0; seeking past the end is allowed.
    sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? sf_count_t(f->bytes.size()) : 0;
    f->at = std::max<sf_count_t>(0, base + offset);
    return f->at;
}
sf_count_t fileRead(void* out, sf_count_t count, void* user) {
    VirtualFile* f = static_cast<VirtualFile*>(user);
    // A position at or past the end yields 0 bytes rather than a negative count.
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(f->bytes.size()) - f->at));
    if (n > 0) memcpy(out, f->bytes.data() + f->at, size_t(n));
    f->at += n;
    return n;
}
sf_count_t fileWrite(const void* data, sf_count_t count, void* user) {
    VirtualFile* f = static_cast<VirtualFile*>(user);
    // A write past the end grows the buffer, filling any gap with zeros; a write after a backward
    // seek overwrites bytes already written.
    size_t end = size_t(f->at + count);
    if (end > f->bytes.size()) f->bytes.resize(end);
    memcpy(f->bytes.data() + f->at, data, size_t(count));
    f->at += count;
    return count;
}
sf_count_t fileTell(void* user) { return static_cast<VirtualFile*>(user)->at; }

}  // namespace

int loadShow(const ShowRequest& request, LoadedShow* show) {
    // The player's start-up for loading: image codecs, the LightWave look
    // (preparation builds what it draws), keep-going and the content folder.
    logSetEcho(false);
    show->session.reset(new LoadSession());
    LoadSession& session = *show->session;
    startImageCodecs(&session.codecs);
    session.files.contentDirectory = request.content;
    struct stat st;
    // A missing content folder is only a note and does not fail the load.
    if (!request.content.empty() && (stat(request.content.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        show->notes.push_back("Content folder " + request.content + " not found");
    // An archive failure ends the run before any scene is loaded.
    if (!openShowArchive(request, &session.archive, show->problems)) return 1;
    std::vector<std::string> files = request.files;
    if (files.empty()) files.push_back(kDefaultScene);
    // The player's music: the named one, else the show's own, which a run of
    // the user's own loose scenes plays only when it is there.
    show->music = request.musicGiven ? request.music : kDefaultMusic;
    // The default music is optional only when the user named loose files, no music option was
    // given and no archive is open, for example a single .lws run without an archive.
    show->musicOptional = !request.musicGiven && !request.files.empty() && !archiveIsOpen(&session.archive);
    for (const std::string& path : files) {
        Report report;
        // A fresh Report for each file, so each file's lines are taken once and a failing file
        // does not stop the others.
        LoadContext context = session.context(&report);
        context.render = renderSettingsFor(kLookLightWave);
        context.keepGoing = request.keepGoing;
        context.clipLoader = ClipLoader{capturePicture, &show->pictures};
        std::unique_ptr<Scene> scene(new Scene());
        bool loaded = namedAsObject(path) ? objectScene(path, context, scene.get())
                                          : loadScene(scene.get(), path.c_str(), context) == kOk;
        takeLines(report, show->problems, show->notes);
        if (!loaded) {
            show->problems.push_back(path + " did not load");
            // A failed scene never reaches `owned`, so it is freed here; the unique_ptr then
            // deletes the Scene itself.
            freeScene(scene.get());
            continue;
        }
        ExportScene e;
        e.name = path;
        e.scene = scene.get();
        FileBuffer file{};
        Report lookup;
        // Only scene files are read again for an outline; an object, or a scene whose lookup
        // fails, leaves the outline empty and the lookup's messages are dropped.
        if (!namedAsObject(path) &&
            loadFile(&file, path.c_str(), &session.files, LoadHint{kContentScene, nullptr, nullptr}, &lookup) == kOk)
            outlineScene(&file, &e.outline);
        freeFileBuffer(&file);
        // `e.scene` points into the Scene that `owned` keeps, so it stays valid until releaseShow.
        show->scenes.push_back(e);
        show->owned.push_back(std::move(scene));
    }
    return show->problems.empty() ? 0 : 1;
}

// Scenes are freed while the session and its images still exist; both scene lists are cleared so
// no pointer to a freed scene remains.
void releaseShow(LoadedShow* show) {
    for (auto& scene : show->owned) freeScene(scene.get());
    show->owned.clear();
    show->scenes.clear();
    if (show->session) dropImages(&show->session->images);
    show->session.reset();
}

// No music name gives an empty result with `problem` untouched; `named` asks the music layer to
// look on disk first.
std::vector<uint8_t> mixMusicOgg(const LoadedShow& show, bool named, double seconds, std::string* problem) {
    std::vector<uint8_t> none;
    const std::string& music = show.music;
    if (music.empty()) return none;
    soundSetup(SoundConfig{false});
    MusicConfig config;
    config.name = music.c_str();
    config.optional = show.musicOptional;
    config.diskFirst = named;
    musicSetup(config);
    FileSource* files = show.session ? &show.session->files : nullptr;
    if (musicStart(files) != kOk) {
        *problem = show.musicOptional ? "" : "the music " + music + " cannot be played; the page is silent";
        musicShutdown();
        soundShutdown();
        return none;
    }
    SF_INFO info{};
    info.samplerate = kMusicOutputRate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // The callbacks are in the order SF_VIRTUAL_IO declares them: length, seek, read, write, tell.
    SF_VIRTUAL_IO io = {fileLength, fileSeek, fileRead, fileWrite, fileTell};
    VirtualFile out;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!file) {
        *problem = std::string("cannot encode the music as Ogg: ") + sf_strerror(nullptr);
        musicShutdown();
        soundShutdown();
        return none;
    }
    double quality = 0.5;
    // libsndfile takes Vorbis quality from 0 to 1, so this is the middle setting.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    long long frames = std::llround(seconds * kMusicOutputRate);
    std::vector<int16_t> block(2 * 4096);
    for (long long done = 0; done < frames;) {
        // Frames are rendered in blocks of up to 4096, the last one shorter; for example 10000
        // frames go as 4096, 4096 and 1808.
        int n = int(std::min<long long>(4096, frames - done));
        musicRender(block.data(), n);
        sf_writef_short(file, block.data(), n);
        done += n;
    }
    // Closing finishes the Ogg stream, so `out` holds the full file only after this call; the
    // sound layers are shut down on this path as on both failure paths.
    sf_close(file);
    musicShutdown();
    soundShutdown();
    return out.bytes;
}
