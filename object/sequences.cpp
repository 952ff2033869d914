// Image sequence clips: ISEQ in LWO2 and LWO3 (and LightWave 5's
// "(sequence)" picture names, read by the LWOB reader as the same record),
// their frames' names, and the frame shown at a scene frame. Frames are read
// once, at load; a frame that cannot be read is an empty record, and the
// frame before it stays on screen while it is due.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/status.h"
#include "data/memory.h"
#include "object/lwo_reading.h"

std::string sequenceFrameName(const ClipSequence& sequence, int k) {
    char number[32];
    int digits = sequence.digits < 0 ? 0 : sequence.digits > 10 ? 10 : sequence.digits;
    snprintf(number, sizeof number, "%0*d", digits, sequence.start + k);
    return std::string(sequence.prefix.c_str()) + number + sequence.suffix.c_str();
}

int sequenceFrameAt(const ClipSequence& sequence, int sceneFrame) {
    int count = sequence.frameCount;
    if (count <= 0) return 0;
    long long k = (long long)sceneFrame + sequence.offset - sequence.start;
    if (sequence.flags & 1) {
        k %= count;
        return int(k < 0 ? k + count : k);
    }
    return int(k < 0 ? 0 : k >= count ? count - 1 : k);
}

namespace lwo {

int readSequence(ObjectReader& o, Image* clip, ClipSequence* sequence, bool untilMissing) {
    Mesh* mesh = o.mesh;
    sequence->clip = clip;
    sequence->shown = -1;
    long long count = (long long)sequence->end - sequence->start + 1;
    if (count < 1) count = 1;
    if (count > kMaxSequenceFrames) {
        reportWarning(o.report, "Warning : %s has a sequence of %lld frames, the first %d are read !",
                      path(o), count, kMaxSequenceFrames);
        count = kMaxSequenceFrames;
    }
    sequence->frames = trackedArray<Image>(size_t(count));
    if (!sequence->frames) return kErrMemory;
    sequence->frameCount = int(count);
    ++mesh->sequenceCount;
    Text192 first{};
    first.set(sequenceFrameName(*sequence, 0).c_str());
    int status = loadStill(o, clip, first);
    if (status != kOk) return status;
    ImageRequest request = o.pictures;
    request.list = &sequence->list;
    for (int k = 1; k < sequence->frameCount; ++k) {
        Image* frame = &sequence->frames[k];
        frame->path.set(sequenceFrameName(*sequence, k).c_str());
        rewriteStillName(&frame->path);
        if (loadClipImage(o, frame, request) == kOk) continue;
        if (untilMissing) {
            frame->path.clear();
            sequence->frameCount = k;
            sequence->end = sequence->start + k - 1;
            break;
        }
        reportOnce(o.report, "Warning : %s can not be read, the frame before it stays on screen !",
                   frame->path.c_str());
        frame->path.clear();
    }
    return kOk;
}

// ISEQ: digits, flags, offset, a reserved word, start, end, the prefix and
// the suffix.
int readSequenceChunk(ObjectReader& o, Image* clip, ByteReader body) {
    Mesh* mesh = o.mesh;
    if (!mesh->sequences || mesh->sequenceCount >= mesh->clipCount) return kOk;
    ClipSequence* sequence = &mesh->sequences[mesh->sequenceCount];
    sequence->digits = readU1(body);
    sequence->flags = readU1(body);
    sequence->offset = int16_t(readU2be(body));
    readU2be(body);
    sequence->start = int16_t(readU2be(body));
    sequence->end = int16_t(readU2be(body));
    readS0(o, body, &sequence->prefix);
    readS0(o, body, &sequence->suffix);
    if (body.failed && sequence->prefix.empty()) {
        *sequence = ClipSequence{};
        return kOk;
    }
    return readSequence(o, clip, sequence, false);
}

bool isSequenceName(const Text192& name) {
    static const char kTag[] = " (sequence)";
    size_t n = name.size(), t = sizeof kTag - 1;
    return n > t && strcmp(name.c_str() + n - t, kTag) == 0;
}

// "Images/Fire001.iff (sequence)": the digits before the extension number
// the frames (from that number on); a name without digits counts three
// digits from 1, as LightWave 5 numbered its sequences.
int readNamedSequence(ObjectReader& o, Image* clip, const Text192& name) {
    Mesh* mesh = o.mesh;
    if (mesh->sequenceCount >= mesh->clipCount) return kOk;
    ClipSequence* sequence = &mesh->sequences[mesh->sequenceCount];
    std::string first(name.c_str(), name.size() - strlen(" (sequence)"));
    size_t slash = first.find_last_of("/\\:");
    size_t dot = first.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = first.size();
    size_t digits = dot;
    while (digits > 0 && digits > (slash == std::string::npos ? 0 : slash + 1) &&
           isdigit(uint8_t(first[digits - 1])))
        --digits;
    sequence->prefix.set(first.substr(0, digits).c_str());
    sequence->suffix.set(first.substr(dot).c_str());
    sequence->digits = digits < dot ? int(dot - digits) : 3;
    sequence->start = digits < dot ? atoi(first.substr(digits, dot - digits).c_str()) : 1;
    sequence->end = sequence->start + kMaxSequenceFrames - 1;
    return readSequence(o, clip, sequence, true);
}

int prepareSequences(ObjectReader& o) {
    Mesh* mesh = o.mesh;
    if (!o.render.textureLayers || mesh->clipCount <= 0) return kOk;
    mesh->sequences = trackedArray<ClipSequence>(size_t(mesh->clipCount));
    return mesh->sequences ? kOk : kErrMemory;
}

}  // namespace lwo
