// Texture creation on a real (Mesa, headless) OpenGL context: one texture per
// distinct file, the fixed state, component counts by depth, and the pixel
// memory released afterwards.
#include <GL/gl.h>

#include "data/status.h"
#include "image_test_support.h"
#include "platform/offscreen_gl.h"

namespace {

// A codec that makes a 4 x 4 picture of one colour at the depth named in the
// path ("d8", "d16", "d24", else 32).
int solidCodec(Image* image) {
    image->width = 4;
    image->height = 4;
    const char* p = image->path.c_str();
    image->bitsPerPixel = strstr(p, "d8") ? 8 : strstr(p, "d16") ? 16 : strstr(p, "d24") ? 24 : 32;
    image->pixels = trackedArray<uint8_t>(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        image->pixels[4 * i] = 200;
        image->pixels[4 * i + 1] = 10;
        image->pixels[4 * i + 2] = 30;
        image->pixels[4 * i + 3] = 255;
    }
    return 0;
}

int textureObjectCount() {
    int n = 0;
    for (GLuint name = 1; name < 256; ++name) n += glIsTexture(name) ? 1 : 0;
    return n;
}

GLint levelParameter(GLuint texture, int level, GLenum what) {
    GLint v = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

// The texture drawn over the whole 8 x 8 frame; the centre pixel read back.
Bytes drawnColour(GLuint texture) {
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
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
    glDisable(GL_TEXTURE_2D);
    std::vector<uint8_t> rgb = offscreenReadRgb();
    size_t centre = (4 * 8 + 4) * 3;
    return Bytes(rgb.begin() + centre, rgb.begin() + centre + 3);
}

class Textures : public ::testing::Test {
  protected:
    void SetUp() override {
        freshImageModule();
        if (!offscreenCreate(8, 8)) GTEST_SKIP() << "no headless OpenGL context";
        ImageSettings settings{0, 0, 512};
        ASSERT_EQ(setImageSettings(&settings), 0);
        ASSERT_EQ(registerCodec("TGA", solidCodec), 0);
    }
    void TearDown() override {
        releaseImageMemory();
        for (Image* r : records_) trackedFree(r);
        offscreenDestroy();
        resetImageState();
    }
    Image* load(const char* path) {
        Image* image = trackedArray<Image>(1);
        image->path.set(path);
        records_.push_back(image);
        EXPECT_EQ(loadImage(image), 0);
        return image;
    }
    std::vector<Image*> records_;
};

TEST_F(Textures, OneTextureObjectPerDistinctFile) {
    Image* a = load("Wall_d24.TGA");
    Image* b = load("other_d24.tga");
    Image* c = load("wall_d24.tga");
    ASSERT_EQ(createTextures(), 0);
    EXPECT_NE(a->texture, 0u);
    EXPECT_NE(b->texture, 0u);
    EXPECT_NE(a->texture, b->texture);
    EXPECT_EQ(c->texture, a->texture);
    EXPECT_EQ(textureObjectCount(), 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, FixedStateReadBack) {
    Image* image = load("state_d24.tga");
    ASSERT_EQ(createTextures(), 0);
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

TEST_F(Textures, ComponentsFollowTheDepth) {
    Image* d8 = load("a_d8.tga");
    Image* d16 = load("b_d16.tga");
    Image* d24 = load("c_d24.tga");
    Image* d32 = load("d_d32.tga");
    ASSERT_EQ(createTextures(), 0);
    // 8 bits: luminance only, taken from red.
    EXPECT_GT(levelParameter(d8->texture, 0, GL_TEXTURE_LUMINANCE_SIZE), 0);
    EXPECT_EQ(levelParameter(d8->texture, 0, GL_TEXTURE_RED_SIZE), 0);
    EXPECT_EQ(levelParameter(d8->texture, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(drawnColour(d8->texture), (Bytes{200, 200, 200}));
    // 16 bits: luminance and alpha.
    EXPECT_GT(levelParameter(d16->texture, 0, GL_TEXTURE_LUMINANCE_SIZE), 0);
    EXPECT_GT(levelParameter(d16->texture, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(levelParameter(d16->texture, 0, GL_TEXTURE_RED_SIZE), 0);
    // 24 bits: RGB without alpha; 32 bits: RGBA.
    EXPECT_GT(levelParameter(d24->texture, 0, GL_TEXTURE_RED_SIZE), 0);
    EXPECT_EQ(levelParameter(d24->texture, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_GT(levelParameter(d32->texture, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(drawnColour(d24->texture), (Bytes{200, 10, 30}));
    EXPECT_EQ(drawnColour(d32->texture), (Bytes{200, 10, 30}));
}

TEST_F(Textures, ImageWithoutPixelsGetsAnEmptyTexture) {
    Image* none = load("picture.bmp");  // no codec matches
    ASSERT_EQ(none->pixels, nullptr);
    ASSERT_EQ(createTextures(), 0);
    EXPECT_NE(none->texture, 0u);
    EXPECT_TRUE(glIsTexture(none->texture));
    EXPECT_EQ(levelParameter(none->texture, 0, GL_TEXTURE_WIDTH), 0);
}

TEST_F(Textures, ReleaseFreesPixelsAndEmptiesTheList) {
    Image* a = load("a_d24.tga");
    Image* b = load("A_D24.tga");
    size_t blocks = trackedBlockCount();
    ASSERT_EQ(createTextures(), 0);
    ASSERT_EQ(releaseImageMemory(), 0);
    EXPECT_EQ(a->pixels, nullptr);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_EQ(trackedBlockCount(), blocks - 1);
    EXPECT_EQ(imageListHead(), nullptr);
    EXPECT_EQ(imageListCount(), 0);
    // Records keep what drawing needs.
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(b->texture, a->texture);
    int before = textureObjectCount();
    ASSERT_EQ(createTextures(), 0);  // nothing left to create
    EXPECT_EQ(textureObjectCount(), before);
}

TEST_F(Textures, DeleteTexturesDeletesEachListedFileOnce) {
    Image* a = load("a_d24.tga");
    Image* b = load("b_d24.tga");
    load("A_d24.tga");
    ASSERT_EQ(createTextures(), 0);
    ASSERT_EQ(textureObjectCount(), 2);
    ASSERT_EQ(deleteTextures(), 0);
    EXPECT_FALSE(glIsTexture(a->texture));
    EXPECT_FALSE(glIsTexture(b->texture));
    EXPECT_EQ(textureObjectCount(), 0);
    EXPECT_EQ(deleteTexture(nullptr), kErrMissing);
    EXPECT_EQ(createTexture(nullptr, nullptr, 0, 0, 0), kErrMissing);
}

}  // namespace
