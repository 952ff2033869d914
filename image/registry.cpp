// The codec table and image lists. Every picture the player uses goes through
// loadImage: its path is lower-cased, a path already listed shares the first
// record's decode, and otherwise the first codec whose name occurs anywhere in
// the path decodes it. Only records that loaded are listed, in load order; a
// list is doubly linked and its `count` always equals its length. Tables and
// lists belong to the caller, so nothing here is shared between loads.
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/files.h"
#include "data/memory.h"
#include "image/image.h"

namespace {

// Links `image` at the end of `list`, `tail` being its last record.
void append(ImageList& list, Image* tail, Image* image) {
    image->prev = tail;
    if (tail)
        tail->next = image;
    else
        list.head = image;
    ++list.count;
}

Image* lastOf(const ImageList& list) {
    Image* tail = list.head;
    while (tail && tail->next) tail = tail->next;
    return tail;
}

void lowerCaseInPlace(Text192& text) {
    for (size_t i = 0; i < Text192::kCapacity && text.s[i]; ++i) text.s[i] = asciiLower(text.s[i]);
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

const ImageCodec* codecFor(const ImageCodecs* codecs, const char* path) {
    if (!codecs) return nullptr;
    for (int i = 0; i < codecs->count; ++i)
        if (strstr(path, codecs->codecs[i].name)) return &codecs->codecs[i];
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

int setImageSettings(ImageCodecs* codecs, const ImageSettings* settings) {
    if (!codecs || !settings) return kErrMissing;
    *codecs = ImageCodecs();
    codecs->settings = *settings;
    logPrint("Max texture size set to %d", settings->maxTextureSize);
    return kOk;
}

int registerCodec(ImageCodecs* codecs, const char* name, ImageCodecLoader loader) {
    if (!codecs) return kErrMissing;
    if (codecs->count >= kMaxCodecs) return kErrListFull;
    if (!loader || !name || !name[0]) return kErrMissing;
    // An entry holds three characters; a longer name would be cut into a
    // different, shorter substring that matches paths it was never meant to.
    if (strlen(name) >= kCodecNameSize) return kErrTooLong;
    logPrint("Registering %s codec", name);
    ImageCodec& c = codecs->codecs[codecs->count++];
    memset(c.name, 0, sizeof c.name);
    for (size_t i = 0; name[i]; ++i) c.name[i] = asciiLower(name[i]);
    c.loader = loader;
    return kOk;
}

int loadImage(Image* image, const ImageRequest& request) {
    if (!image || !request.list) return kErrMissing;
    ImageList& list = *request.list;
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
    image->convertFormat = request.codecs ? request.codecs->settings.convertFormat : 0;
    image->scaleToPow2 = request.codecs ? request.codecs->settings.scaleToPow2 : 0;

    if (original) {
        image->scrollMode = original->scrollMode;
        image->width = original->width;
        image->height = original->height;
        image->sharedFrom = original;
    } else {
        image->scrollMode = scrollModeOf(image->path.c_str());
        const ImageCodec* codec = codecFor(request.codecs, image->path.c_str());
        if (codec && codec->loader(image, request) != kOk) {
            dropPixels(image);
            reportError(request.report, "Error while reading %s !", image->path.c_str());
            return kErrGeneral;
        }
    }

    append(list, tail, image);
    return kOk;
}

int listDecodedImage(Image* image, ImageList* list) {
    if (!image || !list) return kErrMissing;
    image->next = image->prev = image->sharedFrom = nullptr;
    image->number = list->count;
    append(*list, lastOf(*list), image);
    return kOk;
}

bool imagesNewTo(const ImageList& images, const ImageList& list) {
    for (const Image* it = images.head; it; it = it->next)
        for (const Image* listed = list.head; listed; listed = listed->next)
            if (strncmp(listed->path.s, it->path.s, Text192::kCapacity) == 0) return false;
    return true;
}

void adoptImages(ImageList* list, ImageList* from) {
    if (!list || !from || !from->head) return;
    Image* tail = lastOf(*list);
    int first = list->count;
    for (Image* it = from->head; it; it = it->next) it->number += first;
    from->head->prev = tail;
    if (tail)
        tail->next = from->head;
    else
        list->head = from->head;
    list->count += from->count;
    *from = ImageList();
}

void dropImages(ImageList* list) {
    if (!list) return;
    for (Image* it = list->head; it; it = it->next) dropPixels(it);
    *list = ImageList();
}

int readImageFile(Image* image, const ImageRequest& request, ImageDecoder decode, bool logOpenFailure) {
    if (!image) return kErrMissing;
    FileBuffer file{};
    if (loadFile(&file, image->path.c_str(), request.files, request.hint, request.report) != kOk) {
        freeFileBuffer(&file);
        if (logOpenFailure) reportError(request.report, "Error : can not open %s !", image->path.c_str());
        return kErrOpen;
    }
    int status = decode(image, file.data, file.size > 0 ? size_t(file.size) : 0, request.report);
    freeFileBuffer(&file);
    return status;
}

void startImageCodecs(ImageCodecs* codecs) {
    ImageSettings settings = {0, 0, 512};
    setImageSettings(codecs, &settings);
    registerCodec(codecs, "TGA", readTarga);
    registerCodec(codecs, "JPG", readJpeg);
    registerCodec(codecs, "PNG", readPng);
    startLibraryCodecs(codecs);
}
