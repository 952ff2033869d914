// Image sequences on screen: before an object is drawn, each of its sequence
// clips takes the texture of the frame due at the scene's frame. A frame is
// uploaded the first time it is due and its decoded pixels freed then, so a
// sequence costs its textures only as far as it has played; a frame that
// could not be read leaves the one shown before it.
#include "base/status.h"
#include "data/memory.h"
#include "image/image.h"
#include "render/render.h"

namespace {

// The texture of frame `k`, uploaded now if it never was; 0 when it has none.
uint32_t frameTexture(ClipSequence& sequence, int k) {
    if (k == 0) return sequence.firstTexture;
    Image* frame = &sequence.frames[k];
    const Image* source = frame->sharedFrom ? frame->sharedFrom : frame;
    if (!frame->texture && source->pixels) {
        createTexture(frame, source->pixels, source->width, source->height, source->bitsPerPixel);
        if (!frame->sharedFrom) {
            trackedFree(frame->pixels);
            frame->pixels = nullptr;
        }
    }
    if (!frame->texture && frame->sharedFrom) frame->texture = frame->sharedFrom->texture;
    return frame->texture;
}

}  // namespace

void showSequenceFrames(Mesh* mesh, int sceneFrame) {
    if (!mesh || !mesh->sequences) return;
    for (int i = 0; i < mesh->sequenceCount; ++i) {
        ClipSequence& sequence = mesh->sequences[i];
        if (!sequence.clip || !sequence.frames) continue;
        if (sequence.shown < 0) sequence.firstTexture = sequence.clip->texture;
        int k = sequenceFrameAt(sequence, sceneFrame);
        if (k == sequence.shown) continue;
        uint32_t texture = frameTexture(sequence, k);
        if (!texture) continue;  // the frame before stays
        sequence.clip->texture = texture;
        sequence.shown = k;
    }
}
