// The image list and codec registry. Every picture the player uses goes
// through loadImage: its path is lower-cased, a path already listed shares the
// first record's decode, and otherwise the first codec whose name occurs
// anywhere in the path decodes it. Only records that loaded are listed, in
// load order; the list is doubly linked and `count` always equals its length.
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

struct Codec {
    char name[kCodecNameSize];  // lower-case
    ImageCodecLoader loader;
};

struct ImageState {
    ImageSettings settings;
    Codec codecs[kMaxCodecs];
    int codecCount;
    ImageList list;
    uint64_t epoch;  // trackedEpoch() when the list was started
    SnapshotWriter snapshotWriter;
    int snapshotCounter;
};

ImageState g;

// The records of the list are tracked blocks: after freeAllTracked the list
// points at released memory and is forgotten.
void forgetReleasedImages() {
    if (g.list.head && g.epoch != trackedEpoch()) g.list = ImageList();
}

// Links `image` at the end of `list`, `tail` being its last record.
void append(ImageList& list, Image* tail, Image* image) {
    image->prev = tail;
    if (tail) {
        tail->next = image;
    } else {
        list.head = image;
        if (&list == &g.list) g.epoch = trackedEpoch();
    }
    ++list.count;
}

Image* lastOf(const ImageList& list) {
    Image* tail = list.head;
    while (tail && tail->next) tail = tail->next;
    return tail;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void lowerCaseInPlace(Text192& text) {
    for (size_t i = 0; i < Text192::kCapacity && text.s[i]; ++i) text.s[i] = lowerAscii(text.s[i]);
}

// Tags in the file name scroll the texture; the first tag found in this order wins.
int scrollModeOf(const char* path) {
    static const struct {
        const char* tag;
        int mode;
    } kTags[] = {{"scup", 1}, {"scdn", 2}, {"scrt", 4}, {"sclt", 3}};
    for (const auto& t : kTags)
        if (strstr(path, t.tag)) return t.mode;
    return 0;
}

const Codec* codecFor(const char* path) {
    for (int i = 0; i < g.codecCount; ++i)
        if (strstr(path, g.codecs[i].name)) return &g.codecs[i];
    return nullptr;
}

// A codec that failed may have left a buffer behind; the record is not listed,
// so nothing else would free it before shutdown.
void dropPixels(Image* image) {
    trackedFree(image->pixels);
    image->pixels = nullptr;
    image->width = 0;
    image->height = 0;
}

}  // namespace

void resetImageState() { g = ImageState{}; }

int setImageSettings(const ImageSettings* settings) {
    if (!settings) return kErrMissing;
    g.settings = *settings;
    forgetReleasedImages();
    if (g.list.head) return kErrGeneral;
    g.list = ImageList();
    g.codecCount = 0;
    logPrint("Max texture size set to %d", settings->maxTextureSize);
    return kOk;
}

int registerCodec(const char* name, ImageCodecLoader loader) {
    if (g.codecCount >= kMaxCodecs) return kErrGeneral;
    if (!loader || !name || !name[0]) return kErrMissing;
    // An entry holds three characters; a longer name would be cut into a
    // different, shorter substring that matches paths it was never meant to.
    if (strlen(name) >= kCodecNameSize) return kErrGeneral;
    logPrint("Registering %s codec", name);
    Codec& c = g.codecs[g.codecCount++];
    memset(c.name, 0, sizeof c.name);
    for (size_t i = 0; name[i]; ++i) c.name[i] = lowerAscii(name[i]);
    c.loader = loader;
    return kOk;
}

int loadImage(Image* image) { return loadImage(image, ImageRequest()); }

int loadImage(Image* image, const ImageRequest& request) {
    if (!image) return kErrMissing;
    // A load into a list of its own runs on a loading thread while the
    // parser's thread adopts into the image list: it must not touch that.
    if (!request.list) forgetReleasedImages();
    ImageList& list = request.list ? *request.list : g.list;
    lowerCaseInPlace(image->path);
    Image* original = nullptr;
    Image* tail = nullptr;
    for (Image* it = list.head; it; it = it->next) {
        // A record loaded again while still listed (the particle texture, set up
        // once per start) is already decoded; linking it a second time would
        // make the list loop through it.
        if (it == image) return kOk;
        if (!original && strncmp(it->path.s, image->path.s, Text192::kCapacity) == 0) original = it;
        tail = it;
    }
    image->next = image->prev = image->sharedFrom = nullptr;
    image->pixels = nullptr;
    image->width = image->height = 0;
    image->number = list.count;
    image->convertFormat = g.settings.convertFormat;
    image->scaleToPow2 = g.settings.scaleToPow2;

    if (original) {
        image->scrollMode = original->scrollMode;
        image->width = original->width;
        image->height = original->height;
        image->sharedFrom = original;
    } else {
        image->scrollMode = scrollModeOf(image->path.c_str());
        const Codec* codec = codecFor(image->path.c_str());
        if (codec && codec->loader(image, request) != 0) {
            dropPixels(image);
            reportError(request.report, "Error while reading %s !", image->path.c_str());
            return kErrGeneral;
        }
    }

    append(list, tail, image);
    return kOk;
}

int listDecodedImage(Image* image, ImageList* list) {
    if (!image) return kErrMissing;
    if (!list) forgetReleasedImages();
    ImageList& into = list ? *list : g.list;
    image->next = image->prev = image->sharedFrom = nullptr;
    image->number = into.count;
    append(into, lastOf(into), image);
    return kOk;
}

bool imagesNewToList(const ImageList& list) {
    forgetReleasedImages();
    for (const Image* it = list.head; it; it = it->next)
        for (const Image* listed = g.list.head; listed; listed = listed->next)
            if (strncmp(listed->path.s, it->path.s, Text192::kCapacity) == 0) return false;
    return true;
}

void adoptImages(ImageList* list) {
    if (!list || !list->head) return;
    forgetReleasedImages();
    Image* tail = lastOf(g.list);
    int first = g.list.count;
    for (Image* it = list->head; it; it = it->next) it->number += first;
    list->head->prev = tail;
    if (tail)
        tail->next = list->head;
    else {
        g.list.head = list->head;
        g.epoch = trackedEpoch();
    }
    g.list.count += list->count;
    *list = ImageList();
}

void dropImages(ImageList* list) {
    if (!list) return;
    for (Image* it = list->head; it; it = it->next) dropPixels(it);
    *list = ImageList();
}

int registerSnapshotWriter(SnapshotWriter writer) {
    logPrint("Registering snapshot codec");
    g.snapshotWriter = writer;
    g.snapshotCounter = 1;
    return kOk;
}

int writeSnapshot(Image* image) {
    if (!g.snapshotWriter) return kErrGeneral;
    int status = g.snapshotWriter(image);
    ++g.snapshotCounter;
    return status;
}

int snapshotCounter() { return g.snapshotCounter; }
Image* imageListHead() {
    forgetReleasedImages();
    return g.list.head;
}
int imageListCount() {
    forgetReleasedImages();
    return g.list.count;
}

// Texture creation empties the list once the pixels are gone.
void clearImageList() { g.list = ImageList(); }

int readImageFile(Image* image, const ImageRequest& request, ImageDecoder decode, bool logOpenFailure) {
    if (!image) return kErrMissing;
    FileBuffer file{};
    if (loadFile(&file, image->path.c_str(), request.hint, request.report) != 0) {
        freeFileBuffer(&file);
        if (logOpenFailure) reportError(request.report, "Error : can not open %s !", image->path.c_str());
        return kErrOpen;
    }
    int status = decode(image, file.data, file.size > 0 ? size_t(file.size) : 0, request.report);
    freeFileBuffer(&file);
    return status;
}

void startImageCodecs() {
    ImageSettings settings = {0, 0, 512};
    setImageSettings(&settings);
    registerCodec("TGA", readTarga);
    registerCodec("JPG", readJpeg);
    registerCodec("PNG", readPng);
    startLibraryCodecs();
    registerSnapshotWriter(writeTargaSnapshot);
}
