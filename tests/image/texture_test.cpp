// Texture creation on a real (Mesa, headless) OpenGL context: one texture per
// distinct file, the fixed state, component counts by depth, and the pixel
// memory released afterwards.
#include <GL/gl.h>

#include "base/status.h"
#include "image_test_support.h"
#include "platform/offscreen_gl.h"

namespace {

// A codec that makes a 4 x 4 picture of one colour at the depth named in the
// path ("d8", "d16", "d24", else 32): (200, 10, 30), or grey (90, 90, 90)
// when the path says "grey"; alpha 128 when it says "clear", else opaque.
int solidCodec(Image* image, const ImageRequest&) {
    // The picture is 4 x 4 whatever the path says, so every texture made from it has levels of
    // width 4, 2 and 1, which FixedStateReadBack checks.
    image->width = 4;
    image->height = 4;
    const char* p = image->path.c_str();
    // The first match wins, tested in the order d8, d16, d24: "grey_d16.tga" gives 16,
    // "state_d24.tga" gives 24, and "colour_d32.tga" matches none of the three, so it falls to 32.
    image->bitsPerPixel = strstr(p, "d8") ? 8 : strstr(p, "d16") ? 16 : strstr(p, "d24") ? 24 : 32;
    // The buffer always holds 4 bytes per pixel (64 in all), in R, G, B, A order, whatever depth
    // was reported above; the release test counts these blocks with trackedBlockCount.
    image->pixels = trackedArray<uint8_t>(4 * 4 * 4);
    const bool grey = strstr(p, "grey") != nullptr;
    for (int i = 0; i < 16; ++i) {
        image->pixels[4 * i] = grey ? 90 : 200;
        image->pixels[4 * i + 1] = grey ? 90 : 10;
        image->pixels[4 * i + 2] = grey ? 90 : 30;
        // Every pixel gets the same alpha, so "colour_clear_d8.tga" is the only 8-bit case
        // expected to keep an alpha component.
        image->pixels[4 * i + 3] = strstr(p, "clear") ? 128 : 255;
    }
    // loadImage is expected to return 0 for every path handed to this codec.
    return 0;
}

int textureObjectCount() {
    int n = 0;
    // Only names 1 to 255 are probed, so the counts compared in these tests are exact only while
    // every texture name made here stays below 256.
    for (GLuint name = 1; name < 256; ++name) n += glIsTexture(name) ? 1 : 0;
    return n;
}

GLint levelParameter(GLuint texture, int level, GLenum what) {
    // -1 stays in place if the query writes nothing, so it can never pass for the 0 or positive
    // sizes the tests compare with.
    GLint v = -1;
    // Binds the texture as a side effect; it is still bound when this returns.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

// The texture drawn over the whole 8 x 8 frame; the centre pixel read back.
Bytes drawnColour(GLuint texture) {
    // Matches the 8 x 8 offscreen frame made in SetUp, so the quad below covers every pixel.
    glViewport(0, 0, 8, 8);
    // Black, so a pixel the textured quad failed to reach would read (0, 0, 0) and fail every
    // case.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With identity matrices, corners at -1 and 1 fill the viewport, and texture coordinates 0 to
    // 1 span the texture once.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    // Turned off again so texturing stays off outside this function.
    glDisable(GL_TEXTURE_2D);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    // Row 4, column 4 of 8-wide rows of 3 bytes: (4 * 8 + 4) * 3 = 108.
    size_t centre = (4 * 8 + 4) * 3;
    return Bytes(rgb.begin() + centre, rgb.begin() + centre + 3);
}

class Textures : public ::testing::Test {
  protected:
    void SetUp() override {
        freshImageModule();
        // A skip in SetUp leaves the test body unrun when no context can be made; TearDown still
        // runs.
        if (!offscreenCreate(8, 8)) GTEST_SKIP() << "no headless OpenGL context";
        ImageSettings settings{0, 0, 512};
        ASSERT_EQ(setImageSettings(&codecs_, &settings), 0);
        // Registered under "TGA", so solidCodec decodes the .tga and .TGA paths below, while
        // "picture.bmp" is left to no codec.
        ASSERT_EQ(registerCodec(&codecs_, "TGA", solidCodec), 0);
    }
    void TearDown() override {
        // The list is released first, while the records that loadImage added to it are still
        // allocated.
        releaseImageMemory(&list_);
        for (Image* r : records_) trackedFree(r);
        // The context goes last, after every step that may still touch OpenGL.
        offscreenDestroy();
    }
    Image* load(const char* path) {
        Image* image = trackedArray<Image>(1);
        image->path.set(path);
        // Kept so TearDown frees the record even when a test stops early.
        records_.push_back(image);
        ImageRequest request;
        request.codecs = &codecs_;
        request.list = &list_;
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(loadImage(image, request), 0);
        return image;
    }
    std::vector<Image*> records_;
    ImageCodecs codecs_;
    ImageList list_;
};

TEST_F(Textures, OneTextureObjectPerDistinctFile) {
    Image* a = load("Wall_d24.TGA");
    Image* b = load("other_d24.tga");
    // "Wall_d24.TGA" and "wall_d24.tga" differ only in case and must share one texture, so three
    // loads make two objects.
    Image* c = load("wall_d24.tga");
    ASSERT_EQ(createTextures(&list_), 0);
    EXPECT_NE(a->texture, 0u);
    EXPECT_NE(b->texture, 0u);
    EXPECT_NE(a->texture, b->texture);
    EXPECT_EQ(c->texture, a->texture);
    EXPECT_EQ(textureObjectCount(), 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, FixedStateReadBack) {
    Image* image = load("state_d24.tga");
    ASSERT_EQ(createTextures(&list_), 0);
    // The parameter reads below all work on the texture bound here.
    glBindTexture(GL_TEXTURE_2D, image->texture);
    const struct {
        GLenum what;
        GLint value;
    } table[] = {
        {GL_TEXTURE_WRAP_S, GL_REPEAT},
        {GL_TEXTURE_WRAP_T, GL_REPEAT},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& row : table) {
        GLint v = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, row.what, &v);
        EXPECT_EQ(v, row.value) << "parameter 0x" << std::hex << row.what;
    }
    GLint mode = -1;
    // The environment mode and the unpack alignment are context state rather than texture state,
    // so these read what createTextures left set.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    GLint alignment = -1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    // The full chain down to 1 x 1.
    EXPECT_EQ(levelParameter(image->texture, 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(image->texture, 1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(image->texture, 2, GL_TEXTURE_WIDTH), 1);
}

// What a texture holds, read back from OpenGL.
struct Components {
    bool luminance, red, alpha;
};

Components componentsOf(GLuint texture) {
    // Only level 0 is asked; a component counts as present when its size is greater than 0.
    return {levelParameter(texture, 0, GL_TEXTURE_LUMINANCE_SIZE) > 0,
            levelParameter(texture, 0, GL_TEXTURE_RED_SIZE) > 0,
            levelParameter(texture, 0, GL_TEXTURE_ALPHA_SIZE) > 0};
}

// 24 and 32 bits follow the depth. 8- and 16-bit pictures (colour-mapped,
// 16-bit true colour) keep their colours; only grey ones stay luminance (and
// alpha for 16 bits), which draws the same picture.
TEST_F(Textures, ComponentsFollowTheDepthAndTheColours) {
    const struct {
        const char* path;
        Components expected;
        Bytes drawn;
    } cases[] = {
        {"colour_d8.tga", {false, true, false}, {200, 10, 30}},
        {"colour_clear_d8.tga", {false, true, true}, {200, 10, 30}},
        {"colour_d16.tga", {false, true, false}, {200, 10, 30}},
        {"grey_d8.tga", {true, false, false}, {90, 90, 90}},
        {"grey_d16.tga", {true, false, true}, {90, 90, 90}},
        {"colour_d24.tga", {false, true, false}, {200, 10, 30}},
        {"grey_d24.tga", {false, true, false}, {90, 90, 90}},
        {"colour_d32.tga", {false, true, true}, {200, 10, 30}},
    };
    std::vector<Image*> images;
    for (const auto& c : cases) images.push_back(load(c.path));
    // A single call creates the textures for every case loaded above.
    ASSERT_EQ(createTextures(&list_), 0);
    for (size_t i = 0; i < images.size(); ++i) {
        Components got = componentsOf(images[i]->texture);
        EXPECT_EQ(got.luminance, cases[i].expected.luminance) << cases[i].path;
        EXPECT_EQ(got.red, cases[i].expected.red) << cases[i].path;
        EXPECT_EQ(got.alpha, cases[i].expected.alpha) << cases[i].path;
        // Blending stays off, so the alpha-128 cases draw their texel colour itself instead of a
        // mix with the black background.
        glDisable(GL_BLEND);
        EXPECT_EQ(drawnColour(images[i]->texture), cases[i].drawn) << cases[i].path;
    }
}

// The same through the Targa reader: a colour map and 16-bit pixels are drawn
// in their colours, a colour map of greys as luminance.
TEST_F(Textures, TargaColourMapsAndSixteenBitPicturesKeepTheirColours) {
    TempFolder folder;
    // Builds a 2 x 2 image whose 8-bit pixels index a two-entry, 24-bit colour map, each entry
    // stored blue, green, red.
    auto colourMapped = [](uint8_t b, uint8_t g, uint8_t r) {
        TargaFields f;
        f.mapType = 1;
        f.imageType = 1;
        f.mapLength = 2;
        f.mapBits = 24;
        f.width = f.height = 2;
        f.depth = 8;
        Bytes file = targaHeader(f);
        append(file, {0, 0, 0, b, g, r});  // entry 0 black, entry 1 the colour
        // All four pixels take entry 1, so entry 0 (black) is never drawn.
        append(file, {1, 1, 1, 1});
        return file;
    };
    TargaFields sixteen;
    sixteen.width = sixteen.height = 2;
    sixteen.depth = 16;
    Bytes rgb16 = targaHeader(sixteen);
    // Each 5-bit field is scaled by 8: 25 gives 200, 1 gives 8, 3 gives 24.
    const unsigned v = 25u << 10 | 1u << 5 | 3u;  // red 200, green 8, blue 24
    for (int i = 0; i < 4; ++i) putU2(rgb16, v);
    const struct {
        std::string name;
        Bytes file;
        bool luminance;
        Bytes drawn;
    } cases[] = {
        {"cmap.tga", colourMapped(30, 10, 200), false, {200, 10, 30}},
        {"cmapgrey.tga", colourMapped(90, 90, 90), true, {90, 90, 90}},
        {"rgb16.tga", rgb16, false, {200, 8, 24}},
    };
    // These files are loaded after startImageCodecs has run on codecs_, not by solidCodec alone.
    startImageCodecs(&codecs_);
    std::vector<Image*> images;
    for (const auto& c : cases) images.push_back(load(folder.write(c.name, c.file).c_str()));
    ASSERT_EQ(createTextures(&list_), 0);
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(componentsOf(images[i]->texture).luminance, cases[i].luminance) << cases[i].name;
        EXPECT_EQ(drawnColour(images[i]->texture), cases[i].drawn) << cases[i].name;
    }
}

TEST_F(Textures, ImageWithoutPixelsGetsAnEmptyTexture) {
    // loadImage still returns 0 here, which is checked inside load, yet the record gets no pixels.
    Image* none = load("picture.bmp");  // no codec matches
    ASSERT_EQ(none->pixels, nullptr);
    ASSERT_EQ(createTextures(&list_), 0);
    EXPECT_NE(none->texture, 0u);
    EXPECT_TRUE(glIsTexture(none->texture));
    // The object exists, but level 0 was given no image, so its width reads 0.
    EXPECT_EQ(levelParameter(none->texture, 0, GL_TEXTURE_WIDTH), 0);
}

TEST_F(Textures, ReleaseFreesPixelsAndEmptiesTheList) {
    Image* a = load("a_d24.tga");
    // Same name in another case, so both records share one texture; the block count is taken after
    // both loads.
    Image* b = load("A_D24.tga");
    size_t blocks = trackedBlockCount();
    ASSERT_EQ(createTextures(&list_), 0);
    ASSERT_EQ(releaseImageMemory(&list_), 0);
    EXPECT_EQ(a->pixels, nullptr);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_EQ(trackedBlockCount(), blocks - 1);
    EXPECT_EQ(list_.head, nullptr);
    EXPECT_EQ(list_.count, 0);
    // Records keep what drawing needs.
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(b->texture, a->texture);
    int before = textureObjectCount();
    // The list was emptied by the release, so this call has nothing to make.
    ASSERT_EQ(createTextures(&list_), 0);  // nothing left to create
    EXPECT_EQ(textureObjectCount(), before);
}

TEST_F(Textures, DeleteTexturesDeletesEachListedFileOnce) {
    Image* a = load("a_d24.tga");
    Image* b = load("b_d24.tga");
    // Differs from "a_d24.tga" only in case, so it adds no third object.
    load("A_d24.tga");
    ASSERT_EQ(createTextures(&list_), 0);
    ASSERT_EQ(textureObjectCount(), 2);
    ASSERT_EQ(deleteTextures(&list_), 0);
    EXPECT_FALSE(glIsTexture(a->texture));
    EXPECT_FALSE(glIsTexture(b->texture));
    EXPECT_EQ(textureObjectCount(), 0);
    // A null argument is refused with kErrMissing by both the single-texture calls.
    EXPECT_EQ(deleteTexture(nullptr), kErrMissing);
    EXPECT_EQ(createTexture(nullptr, nullptr, 0, 0, 0), kErrMissing);
}

}  // namespace
