// Particle emitters: name parsing, the seeded generator, spawn/update rules,
// fade, quad sizes in real pixels, and the OpenGL state of a frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/render_settings.h"
#include "base/status.h"
#include "render/render.h"
#include "render_fixtures.h"

using namespace fixtures;

namespace {

constexpr float kK = 1.0f / 32767.0f;

struct NameCase {
    const char* name;
    int status;
    int count;
    float life, gravity, speed, rise, size;
    int mode;
};

TEST(ParticleNames, ParseAllEightNumbersOrRefuse) {
    const NameCase cases[] = {
        {"particle_100_50_0.01_1_0_1.5_8_1", kOk, 100, 50, 0.01f, 1, 1.5f, 8, 1},
        {"particle_5_10_0_2_7_0.5_3_2", kOk, 5, 10, 0, 2, 0.5f, 3, 2},
        {"particle_5_10_0_2_7_0.5_3_2 (1)", kOk, 5, 10, 0, 2, 0.5f, 3, 2},
        {"particle_100_50_0.01_1_0_1.5_8", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particle", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particle_-5_50_0.01_1_0_1.5_8_1", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particle_999999999_50_0.01_1_0_1.5_8_1", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particle_10_nan_0_1_0_1_8_1", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particle_10_50_0_inf_0_1_8_1", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
        {"particles_10_50_0_1_0_1_8_1", kErrBadValue, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const NameCase& c : cases) {
        ParticleEmitter e{};
        EXPECT_EQ(parseEmitterName(c.name, &e), c.status) << c.name;
        if (c.status != kOk) continue;
        EXPECT_EQ(e.count, c.count) << c.name;
        EXPECT_FLOAT_EQ(e.lifeScale, c.life);
        EXPECT_FLOAT_EQ(e.gravity, c.gravity);
        EXPECT_FLOAT_EQ(e.speedScale, c.speed);
        EXPECT_FLOAT_EQ(e.riseScale, c.rise);
        EXPECT_FLOAT_EQ(e.size, c.size);
        EXPECT_EQ(e.mode, c.mode);
    }
}

class Particles : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        logSetEcho(false);
        logClear();
    }
    // A scene whose meshes are the given null objects plus one drawn object.
    Scene* sceneWith(std::initializer_list<const char*> nulls) {
        Scene* s = makeScene();
        for (const char* name : nulls) addObject(s, makeNull(name));
        Mesh* notNull = makeQuad(1, 0, 0, 0, 0);
        notNull->path.set("particle_1_1_0_1_0_1_8_1");
        addObject(s, notNull);
        return s;
    }
};

TEST_F(Particles, OnlyNullObjectsNamedLowerCaseParticleEmit) {
    testing::internal::CaptureStdout();
    setupParticles(sceneWith({"particle_100_50_0.01_1_0_1.5_8_1", "Particle_100_50_0.01_1_0_1.5_8_1",
                                 "particle_3_1", "Null", "particle_2_10_0_1_0_1_4_2"}), pictureList());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PARTICLE-> added texture\nPARTICLE-> scene grabbed\n");
    ASSERT_EQ(particleEmitterCount(), 2);
    EXPECT_EQ(particleEmitter(0)->count, 100);
    EXPECT_EQ(particleEmitter(1)->count, 2);
    EXPECT_TRUE(logContains("Got particle emiter 0 at object 0 (particle_100_50_0.01_1_0_1.5_8_1)"));
    EXPECT_TRUE(logContains("Got particle emiter 1 at object 4 (particle_2_10_0_1_0_1_4_2)"));
    EXPECT_TRUE(logContains("particle_3_1) skipped"));
}

TEST_F(Particles, WithoutSceneNothingIsBuilt) {
    testing::internal::CaptureStdout();
    setupParticles(nullptr, pictureList());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PARTICLE-> added texture\n");
    EXPECT_TRUE(logContains("Can't grab scene !"));
    EXPECT_EQ(particleEmitterCount(), 0);
}

// Standard output may carry a video stream: the set-up's lines then go to
// standard error, and quiet mode silences them wherever they would go.
TEST_F(Particles, SetUpLinesGoWhereTheRunWantsThem) {
    const std::string lines = "PARTICLE-> added texture\nPARTICLE-> scene grabbed\n";
    const struct {
        bool toStandardError, quiet;
        std::string out, err;
    } cases[] = {
        {false, false, lines, ""},
        {true, false, "", lines},
        {false, true, "", ""},
        {true, true, "", ""},
    };
    for (const auto& c : cases) {
        ParticleConfig config;
        config.linesToStandardError = c.toStandardError;
        particlesSetup(config);
        logSetQuiet(c.quiet);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        setupParticles(sceneWith({"Null"}), pictureList());
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.out) << c.toStandardError << c.quiet;
        EXPECT_EQ(err, c.err) << c.toStandardError << c.quiet;
    }
    logSetQuiet(false);
}

TEST_F(Particles, SpawnDrawsFiveNumbersFromTheSeededGenerator) {
    // The generator's first outputs from seed 1: 41, 18467, 6334, 26500, 19169.
    setupParticles(sceneWith({"particle_2_50_0.01_2_0_1.5_8_1"}), pictureList());
    ASSERT_EQ(particleEmitterCount(), 1);
    const Particle& p = particleEmitter(0)->particles[0];
    EXPECT_FLOAT_EQ(p.direction[0], 41 * kK - 0.5f);
    EXPECT_FLOAT_EQ(p.direction[1], 18467 * kK * 1.5f - 0.5f);
    EXPECT_FLOAT_EQ(p.direction[2], 6334 * kK - 0.5f);
    EXPECT_FLOAT_EQ(p.speed, 26500 * kK * 2);
    EXPECT_FLOAT_EQ(p.life, 19169 * kK * 50);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p.offset[a], 0.0f);
}

TEST_F(Particles, UpdateFollowsTheMode) {
    Particle particles[1];
    Mesh* null = makeNull("particle_1_50_0.5_1_0_1_8_1");
    null->transform.position[0] = 7;
    ParticleEmitter e{};
    e.count = 1;
    e.lifeScale = 50;
    e.gravity = 0.5f;
    e.speedScale = 1;
    e.riseScale = 1.5f;
    e.mesh = null;
    e.particles = particles;
    auto start = [&](int mode, float life) {
        e.mode = mode;
        particles[0] = Particle{};
        particles[0].direction[1] = 1;
        particles[0].speed = 2;
        particles[0].life = life;
    };
    start(2, 50);
    updateParticle(&e, 0);
    EXPECT_EQ(particles[0].life, 49);
    EXPECT_EQ(particles[0].offset[1], 2) << "moved before gravity applies";
    EXPECT_EQ(particles[0].direction[1], 0.5f);
    start(2, 1);
    updateParticle(&e, 0);
    updateParticle(&e, 0);
    EXPECT_EQ(particles[0].life, -1) << "burst particles die for good";
    start(1, 1);
    updateParticle(&e, 0);
    EXPECT_EQ(particles[0].origin[0], 7) << "respawned at the emitter's position";
    EXPECT_EQ(particles[0].offset[1], 0);
    EXPECT_GE(particles[0].life, 0);
    // The respawn drew the generator's first five numbers (nothing drew
    // before it since the reset); gravity still pulls in the same update.
    EXPECT_FLOAT_EQ(particles[0].direction[0], 41 * kK - 0.5f);
    EXPECT_FLOAT_EQ(particles[0].direction[1], 18467 * kK * e.riseScale - 0.5f - e.gravity);
    EXPECT_FLOAT_EQ(particles[0].life, 19169 * kK * e.lifeScale);
    start(3, 5);
    updateParticle(&e, 0);
    EXPECT_EQ(particles[0].life, 5) << "other modes never move or age";
    EXPECT_EQ(particles[0].offset[1], 0);
}

// One particle of a frozen emitter (mode 3) at drawing (0, 0, -10) with life
// 25 of 50, drawn under an identity view: its square's lower left corner sits
// at the centre of the frame.
class ParticleQuads : public Particles {
  protected:
    void drawOne(float size) {
        clear();
        reread();
        Scene* s = sceneWith({"particle_1_50_0_0_0_0_1_3"});
        setupParticles(s, pictureList());
        ParticleEmitter* e = particleEmitter(0);
        ASSERT_NE(e, nullptr);
        e->size = size;
        e->particles[0] = Particle{};
        e->particles[0].life = 25;
        viewFromOrigin();
        glTranslatef(0, 0, -10);
        // The last surface drawn was unlit; the previous frame's particles
        // switched lighting back on.
        glDisable(GL_LIGHTING);
        drawParticles(0);
    }
};

struct QuadCase {
    float size;
    int side;  // in pixels: world side h over depth 10, 32 pixels per unit of NDC
};

TEST_F(ParticleQuads, SideIsTheIntegerPartOfHalfTheSize) {
    const QuadCase cases[] = {{8, 12}, {3, 3}, {3.9f, 3}, {1.9f, 0}};
    for (const QuadCase& c : cases) {
        drawOne(c.size);
        // Untextured (no particle texture here): colour a x a from the fade.
        int lit = 0;
        for (int x = 32; x < 64; ++x) lit += pixel(x, 33)[0] > 0;
        EXPECT_NEAR(lit, c.side, 1) << "size " << c.size;
        EXPECT_EQ(pixel(30, 33)[0], 0) << "nothing left of the corner";
        EXPECT_EQ(pixel(33, 30)[0], 0) << "nothing below the corner";
    }
    drawOne(8);
    EXPECT_NEAR(pixel(36, 36)[0], 255 * 0.25f, 2) << "alpha and colour 25/50, additive";
}

TEST_F(ParticleQuads, FrameLeavesTheStateTheMeshesExpect) {
    drawOne(8);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "a missing particle texture is not bound";
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

TEST_F(Particles, NoEmittersMeansNoStateChange) {
    setupParticles(sceneWith({"Null"}), pictureList());
    ASSERT_EQ(particleEmitterCount(), 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    drawParticles(0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_FALSE(depthWrites);
}

TEST_F(Particles, FadeIsLifeOverLifeScaleAfterTheUpdate) {
    setupParticles(sceneWith({"particle_1_50_0_0_0_0_8_2"}), pictureList());
    ParticleEmitter* e = particleEmitter(0);
    e->particles[0] = Particle{};
    e->particles[0].life = 50;
    viewFromOrigin();
    glTranslatef(0, 0, -10);
    drawParticles(0);
    EXPECT_EQ(e->particles[0].life, 49);
    // Colour 49/50 and alpha 49/50 added to black.
    EXPECT_NEAR(pixel(36, 36)[0], 255 * (49.0f / 50) * (49.0f / 50), 2);
}

// A camera turned by heading, pitch and bank (and one under a parent that
// scales by 2) looks at a frozen particle 10 units ahead of it, off its axis.
// The particle is drawn where the view puts it, as an upright square facing
// the viewer: its lit pixels fill the square whose lower left corner is the
// particle's projected place, side h over depth (32 pixels per unit of NDC).
TEST_F(Particles, FaceATurnedCameraAndStayAtTheEmitter) {
    const struct {
        const char* name;
        float heading, pitch, bank, scale;
    } cases[] = {
        {"heading", 35, 0, 0, 1},   {"pitch", 0, 25, 0, 1},      {"bank", 0, 0, 40, 1},
        {"all three", 30, -20, 35, 1}, {"parent scaling by 2", 20, 15, -25, 2},
    };
    const float eyeWanted[3] = {-3, -2, -10};  // where the particle should be seen
    for (const auto& c : cases) {
        clear();
        reread();
        setupParticles(sceneWith({"particle_1_50_0_0_0_0_8_3"}), pictureList());
        ParticleEmitter* e = particleEmitter(0);
        ASSERT_NE(e, nullptr);
        Camera camera{};
        camera.heading = c.heading;
        camera.pitch = c.pitch;
        camera.bank = c.bank;
        camera.position[0] = 4;
        camera.position[1] = 1;
        camera.position[2] = -6;
        viewFromOrigin();
        glScalef(c.scale, c.scale, c.scale);
        applyCameraView(&camera);
        // The world place the view turns into eyeWanted: undo the view's
        // translation, then its rotation and scale (the transpose over s^2).
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        float world[3];
        for (int a = 0; a < 3; ++a) {
            float sum = 0;
            for (int r = 0; r < 3; ++r) sum += m[4 * a + r] * (eyeWanted[r] - m[12 + r]);
            world[a] = sum / (c.scale * c.scale);
        }
        Particle& p = e->particles[0];
        p = Particle{};
        for (int a = 0; a < 3; ++a) p.origin[a] = world[a];
        p.life = 50;
        glDisable(GL_LIGHTING);
        drawParticles(0);

        // Lower left corner at (-0.3, -0.2) in NDC: pixel (22.4, 25.6); side
        // trunc(8 / 2) = 4 units, times the scale, over depth 10.
        const float side = 4 * c.scale / 10 * 32;
        int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1, lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (pixel(x, y)[0] == 0) continue;
                ++lit;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        ASSERT_GT(lit, 0) << c.name << ": the particle is not in view";
        EXPECT_NEAR(minX, 22.4f, 1.0f) << c.name;
        EXPECT_NEAR(minY, 25.6f, 1.0f) << c.name;
        EXPECT_NEAR(maxX - minX + 1, side, 1.0f) << c.name << ": width";
        EXPECT_NEAR(maxY - minY + 1, side, 1.0f) << c.name << ": height";
        EXPECT_EQ(lit, (maxX - minX + 1) * (maxY - minY + 1)) << c.name << ": an upright square";
        GLfloat after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], m[i]) << c.name << ": the view is left as it was";
    }
}

// An emitter under a parent at file (5, 0, 0) turned by heading 90 degrees,
// the emitter itself at file (0, 0, 2): in the LightWave look its particles
// start where the parent carries it, drawing (7, 0, 0); in the original look at
// its own position, drawing (0, 0, -2). The parent moves along x over the
// first second, and particles born later start where it is then.
TEST_F(Particles, EmittersFollowTheirParentsInTheLightWaveLookOnly) {
    constexpr float kQuarterTurn = 1.5707963f;
    const struct {
        RenderLook look;
        float atStart[3];
        float atHalfASecond[3];
    } cases[] = {
        {kLookOriginal, {0, 0, -2}, {0, 0, -2}},
        {kLookLightWave, {7, 0, 0}, {9, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look == kLookLightWave ? "LightWave look" : "original look");
        particlesSetup(ParticleConfig());
        Scene* s = makeScene();
        SceneItem* carrier = addObject(s, makeNull("Carrier"));
        carrier->channels[0] = *rampEnvelope(5, 9);
        carrier->channels[3] = *constantEnvelope(kQuarterTurn);
        SceneItem* emitter = addObject(s, makeNull("particle_1_50_0_0_0_0_8_1"), 0, 0, 2);
        emitter->parentIndex = 1;
        LoadContext context = pictureList();
        context.render = renderSettingsFor(c.look);
        setupParticles(s, context);
        ASSERT_EQ(particleEmitterCount(), 1);
        Particle& p = particleEmitter(0)->particles[0];
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(p.origin[a], c.atStart[a], 1e-5f) << "axis " << a;
        // Half a second in, the particle's life runs out in this frame's
        // update and it is born again.
        s->progress = 0.5f;
        p.life = 0.5f;
        drawParticles(0);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(p.origin[a], c.atHalfASecond[a], 1e-5f) << "axis " << a;
    }
}

TEST_F(Particles, EmittersStartWhereTheNullObjectStands) {
    Scene* s = makeScene();
    addObject(s, makeNull("particle_3_50_0_1_0_1_8_1"), 2, 3, 4);
    setupParticles(s, pictureList());
    ASSERT_EQ(particleEmitterCount(), 1);
    const Particle& p = particleEmitter(0)->particles[0];
    EXPECT_EQ(p.origin[0], 2);
    EXPECT_EQ(p.origin[1], 3);
    EXPECT_EQ(p.origin[2], -4) << "drawing axes";
}

}  // namespace
