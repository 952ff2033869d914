// The codec table and image lists: codec choice by substring, sharing of
// duplicate paths, scroll tags, failures, lists of their own adopted in order,
// and the snapshot slot. Codecs here are recording fakes, so no file is read.
#include <string>
#include <vector>

#include "base/status.h"
#include "image_test_support.h"

namespace {

struct CodecCalls {
    std::vector<std::string> tga;
    std::vector<std::string> jpg;
    std::vector<std::string> snapshots;
    int failWith = 0;
};
CodecCalls calls;

int fakeTarga(Image* image, const ImageRequest&) {
    calls.tga.push_back(image->path.c_str());
    if (calls.failWith) {
        image->pixels = static_cast<uint8_t*>(trackedAlloc(16));  // left behind on purpose
        return calls.failWith;
    }
    image->width = 2;
    image->height = 3;
    image->bitsPerPixel = 24;
    image->pixels = static_cast<uint8_t*>(trackedAlloc(2 * 3 * 4));
    return 0;
}

int fakeJpeg(Image* image, const ImageRequest&) {
    calls.jpg.push_back(image->path.c_str());
    image->width = 5;
    image->height = 7;
    image->bitsPerPixel = 32;
    image->pixels = static_cast<uint8_t*>(trackedAlloc(5 * 7 * 4));
    return 0;
}

int fakeSnapshotWriter(Image* image) {
    calls.snapshots.push_back(snapshotFileName());
    (void)image;
    return kErrWrite;  // as if the file could not be written
}

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        freshImageModule();
        calls = CodecCalls{};
        ImageSettings settings{0, 0, 512};
        ASSERT_EQ(setImageSettings(&codecs_, &settings), 0);
        ASSERT_EQ(registerCodec(&codecs_, "TGA", fakeTarga), 0);
        ASSERT_EQ(registerCodec(&codecs_, "JPG", fakeJpeg), 0);
    }
    void TearDown() override {
        dropImages(&list_);
        for (Image* r : records_) trackedFree(r);
        snapshotShutdown();
    }
    // Loads into the fixture's list (or `list`) through its codec table,
    // problems to its report.
    int load(Image* image, ImageList* list = nullptr) {
        ImageRequest request;
        request.codecs = &codecs_;
        request.list = list ? list : &list_;
        request.report = &report_;
        return loadImage(image, request);
    }
    Image* record(const char* path) {
        Image* image = trackedArray<Image>(1);
        image->path.set(path);
        image->scrollMode = 99;  // loadImage must set it
        records_.push_back(image);
        return image;
    }
    std::vector<Image*> records_;
    ImageCodecs codecs_;
    ImageList list_;
    Report report_;
};

TEST_F(Registry, SetUpLogsItsSteps) {
    EXPECT_TRUE(logContains("Max texture size set to 512"));
    EXPECT_TRUE(logContains("Registering TGA codec"));
    EXPECT_TRUE(logContains("Registering JPG codec"));
}

struct CodecChoice {
    const char* path;
    const char* storedPath;
    const char* codec;  // "tga", "jpg" or "" for none
};

TEST_F(Registry, CodecIsChosenByNameAnywhereInThePath) {
    const CodecChoice cases[] = {
        {"Textures\\Wall.TGA", "textures\\wall.tga", "tga"},
        {"x.jpeg", "x.jpeg", ""},
        {"sky_tga_dark.jpg", "sky_tga_dark.jpg",
         "tga"},  // "tga" found first: the Targa codec is registered first
        {"PHOTO.JPG", "photo.jpg", "jpg"},
        {"jpgtga", "jpgtga", "tga"},  // table order, not position in the name
        {"noextension", "noextension", ""},
        {"C:\\Tamsilo\\LW\\ÄBC.Tga", "c:\\tamsilo\\lw\\Äbc.tga", "tga"},  // bytes outside A-Z stay
    };
    for (const CodecChoice& c : cases) {
        SCOPED_TRACE(c.path);
        calls.tga.clear();
        calls.jpg.clear();
        logClear();
        Image* image = record(c.path);
        ASSERT_EQ(load(image), 0);
        EXPECT_STREQ(image->path.c_str(), c.storedPath);
        std::string codec = c.codec;
        EXPECT_EQ(calls.tga.size(), codec == "tga" ? 1u : 0u);
        EXPECT_EQ(calls.jpg.size(), codec == "jpg" ? 1u : 0u);
        EXPECT_EQ(image->pixels != nullptr, !codec.empty());
        EXPECT_TRUE(report_.lines.empty());
    }
    EXPECT_EQ(list_.count, int(std::size(cases)));
}

TEST_F(Registry, ScrollTagsInOrderOfPrecedence) {
    const struct {
        const char* path;
        int mode;
    } cases[] = {
        {"water_scup.tga", 1}, {"water_SCDN.tga", 2},     {"belt_scrt.tga", 4},
        {"belt_sclt.tga", 3},  {"both_sclt_scup.tga", 1}, {"scdnscrt.tga", 2},
        {"scrt_sclt.tga", 4},  {"plain.tga", 0},          {"sc_up.tga", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Image* image = record(c.path);
        ASSERT_EQ(load(image), 0);
        EXPECT_EQ(image->scrollMode, c.mode);
    }
}

TEST_F(Registry, SamePathInAnotherCaseSharesTheFirstDecode) {
    Image* first = record("a_scdn.tga");
    Image* other = record("b.jpg");
    Image* again = record("A_SCDN.TGA");
    ASSERT_EQ(load(first), 0);
    ASSERT_EQ(load(other), 0);
    ASSERT_EQ(load(again), 0);

    EXPECT_EQ(calls.tga.size(), 1u);  // not decoded a second time
    EXPECT_EQ(again->sharedFrom, first);
    EXPECT_EQ(again->pixels, nullptr);
    EXPECT_EQ(again->width, 2);
    EXPECT_EQ(again->height, 3);
    EXPECT_EQ(again->scrollMode, 2);
    EXPECT_EQ(again->number, 2);
    EXPECT_EQ(first->sharedFrom, nullptr);
    EXPECT_EQ(other->sharedFrom, nullptr);

    // Listed in load order, doubly linked.
    ASSERT_EQ(list_.count, 3);
    EXPECT_EQ(list_.head, first);
    EXPECT_EQ(first->next, other);
    EXPECT_EQ(other->next, again);
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(again->prev, other);
    EXPECT_EQ(other->prev, first);
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(first->number, 0);
    EXPECT_EQ(other->number, 1);
}

TEST_F(Registry, SharingAlwaysPointsAtTheFirstRecord) {
    Image* a = record("x.tga");
    Image* b = record("X.tga");
    Image* c = record("x.TGA");
    ASSERT_EQ(load(a), 0);
    ASSERT_EQ(load(b), 0);
    ASSERT_EQ(load(c), 0);
    EXPECT_EQ(b->sharedFrom, a);
    EXPECT_EQ(c->sharedFrom, a);
}

// Linking a listed record again would make the list loop through it.
TEST_F(Registry, LoadingAListedRecordAgainKeepsTheList) {
    Image* first = record("a.tga");
    Image* particle = record("particle.tga");
    ASSERT_EQ(load(first), 0);
    ASSERT_EQ(load(particle), 0);
    particle->path.set("Particle.TGA");
    EXPECT_EQ(load(particle), 0);
    EXPECT_EQ(load(first), 0);
    EXPECT_EQ(list_.count, 2);
    EXPECT_EQ(calls.tga.size(), 2u);  // nothing decoded twice
    EXPECT_EQ(list_.head, first);
    EXPECT_EQ(first->next, particle);
    EXPECT_EQ(particle->next, nullptr);
    EXPECT_EQ(particle->prev, first);
    EXPECT_EQ(particle->sharedFrom, nullptr);
    EXPECT_NE(particle->pixels, nullptr);
    EXPECT_STREQ(particle->path.c_str(), "particle.tga");
}

TEST_F(Registry, FailingCodecLogsAndLeavesTheImageUnlisted) {
    calls.failWith = kErrUnsupportedPicture;
    Image* image = record("Broken.TGA");
    size_t blocks = trackedBlockCount();
    EXPECT_EQ(load(image), kErrGeneral);
    EXPECT_TRUE(reportSays(report_, "Error while reading broken.tga !"));
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.head, nullptr);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(trackedBlockCount(), blocks);  // what the codec left was released

    // A later load of the same name is decoded again, not shared with the failure.
    calls.failWith = 0;
    Image* retry = record("broken.tga");
    ASSERT_EQ(load(retry), 0);
    EXPECT_EQ(retry->sharedFrom, nullptr);
    EXPECT_EQ(calls.tga.size(), 2u);
}

TEST_F(Registry, SettingsCopiedIntoEveryImage) {
    ImageSettings settings{1, 1, 256};
    ASSERT_EQ(setImageSettings(&codecs_, &settings), 0);
    Image* image = record("plain.bmp");
    ASSERT_EQ(load(image), 0);
    EXPECT_EQ(image->convertFormat, 1);
    EXPECT_EQ(image->scaleToPow2, 1);
}

// The table and the lists are separate records: new settings change the
// loads that come after them, never what a list holds.
TEST_F(Registry, SettingsChangeLaterLoadsAndEmptyTheCodecTable) {
    Image* image = record("a.tga");
    ASSERT_EQ(load(image), 0);
    logClear();
    ImageSettings settings{1, 0, 128};
    EXPECT_EQ(setImageSettings(&codecs_, &settings), kOk);
    EXPECT_TRUE(logContains("Max texture size set to 128"));
    EXPECT_EQ(list_.count, 1);  // the list is kept
    EXPECT_EQ(image->convertFormat, 0);
    EXPECT_NE(image->pixels, nullptr);
    Image* later = record("b.tga");
    ASSERT_EQ(load(later), 0);
    EXPECT_EQ(later->convertFormat, 1);
    EXPECT_TRUE(calls.tga.size() == 1u && later->pixels == nullptr) << "no codec is left to decode it";
    EXPECT_EQ(list_.count, 2);
}

// Loads of their own (another thread's) fill lists of their own; adopting
// one numbers its pictures as if they had been loaded into the list, and a
// picture a list holds already is not new to it.
TEST_F(Registry, ListsOfTheirOwnAreAdoptedInOrder) {
    ASSERT_EQ(load(record("a.tga")), 0);
    ImageList own;
    Image* b = record("b.jpg");
    Image* c = record("c.tga");
    ASSERT_EQ(load(b, &own), 0);
    ASSERT_EQ(load(c, &own), 0);
    EXPECT_TRUE(imagesNewTo(own, list_));
    ImageList again;
    ASSERT_EQ(load(record("A.TGA"), &again), 0);
    EXPECT_FALSE(imagesNewTo(again, list_)) << "a.tga is listed: it would have been shared";
    dropImages(&again);
    EXPECT_EQ(again.head, nullptr);
    adoptImages(&list_, &own);
    EXPECT_EQ(own.head, nullptr);
    EXPECT_EQ(own.count, 0);
    ASSERT_EQ(list_.count, 3);
    EXPECT_EQ(list_.head->next, b);
    EXPECT_EQ(b->prev, list_.head);
    EXPECT_EQ(b->number, 1);
    EXPECT_EQ(c->number, 2);
    EXPECT_EQ(c->next, nullptr);
}

TEST_F(Registry, MissingArguments) {
    EXPECT_EQ(load(nullptr), kErrMissing);
    EXPECT_EQ(loadImage(record("a.tga"), ImageRequest()), kErrMissing) << "no list to join";
    EXPECT_EQ(setImageSettings(&codecs_, nullptr), kErrMissing);
    EXPECT_EQ(registerCodec(&codecs_, nullptr, fakeTarga), kErrMissing);
    EXPECT_EQ(registerCodec(&codecs_, "BMP", nullptr), kErrMissing);
    // An empty name would occur in every path and take every file.
    EXPECT_EQ(registerCodec(&codecs_, "", fakeTarga), kErrMissing);
}

TEST_F(Registry, CodecTableHoldsEight) {
    const char* names[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"};
    for (const char* n : names) EXPECT_EQ(registerCodec(&codecs_, n, fakeJpeg), 0) << n;
    logClear();
    EXPECT_EQ(registerCodec(&codecs_, "GGG", fakeJpeg), kErrListFull);
    EXPECT_EQ(logLineCount(), 0u);
    EXPECT_EQ(codecs_.count, kMaxCodecs);
    // Full is reported before a missing loader.
    EXPECT_EQ(registerCodec(&codecs_, "HHH", nullptr), kErrListFull);
}

TEST_F(Registry, NamesLongerThanThreeCharactersAreRefused) {
    logClear();
    EXPECT_EQ(registerCodec(&codecs_, "JPEG", fakeJpeg), kErrTooLong);
    EXPECT_EQ(logLineCount(), 0u);
    // Had it been cut to "jpe", this file would have gone to it.
    Image* image = record("photo.jpeg");
    ASSERT_EQ(load(image), 0);
    EXPECT_TRUE(calls.jpg.empty());
}

TEST_F(Registry, SnapshotCounterAndWriter) {
    Image frame{};
    EXPECT_EQ(writeSnapshot(&frame), kErrNotStarted);  // no writer yet
    snapshotSetup(fakeSnapshotWriter);
    EXPECT_TRUE(logContains("Registering snapshot codec"));
    EXPECT_EQ(snapshotCounter(), 1);
    // The writer's failure is passed on, so the player does not report a
    // snapshot it has not got; the counter moves on all the same.
    EXPECT_EQ(writeSnapshot(&frame), kErrWrite);
    EXPECT_EQ(writeSnapshot(&frame), kErrWrite);
    EXPECT_EQ(snapshotCounter(), 3);
    ASSERT_EQ(calls.snapshots.size(), 2u);
    EXPECT_EQ(calls.snapshots[0], std::string(programFolder()) + "Zelvor_001.tga");
    EXPECT_EQ(calls.snapshots[1], std::string(programFolder()) + "Zelvor_002.tga");
}

}  // namespace
