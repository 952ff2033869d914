// Billboard particle fountains: null objects named
// "particle_<count>_<life>_<gravity>_<speed>_<unused>_<rise>_<size>_<mode>"
// become emitters at player start, from the scene the caller hands over.
// Motion counts frames, not time; the random generator is seeded by
// particlesSetup, once per run, so every run plays alike. In the LightWave
// look an emitter is carried by its null's parents; otherwise it stands at the
// null's own position. The emitters and the sprite's record live from
// setupParticles until the next one or particlesShutdown. Emitter and particle
// tables are allocated at set-up only, never while drawing. Each particle is
// drawn in the viewer's frame at the place the camera's view gives it, so it
// stands where it flies and faces the viewer however the camera turns.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/status.h"
#include "data/memory.h"
#include "render/gl_helpers.h"
#include "render/render.h"
#include "scene/placement.h"

namespace {

constexpr char kParticleTexture[] = "C:\\Tamsilo\\LW\\particle.tga";
constexpr char kEmitterPrefix[] = "particle";
constexpr float kRandomScale = 1.0f / 32767.0f;
constexpr uint32_t kRandomSeed = 1;

struct ParticleState {
    uint32_t randomState = kRandomSeed;
    Image* texture = nullptr;
    bool textureLoaded = false;
    ParticleEmitter* emitters = nullptr;
    int emitterCount = 0;
    bool spriteOnDemand = false;
    bool frozen = false;
    bool linesToStandardError = false;
    const Scene* scene = nullptr;  // the scene the emitters were built from
};
ParticleState g;

// The set-up's lines go where the run wants them: standard output, unless a
// video stream is written there; nowhere in quiet mode.
void printSetupLine(const char* line) {
    if (logQuiet()) return;
    fputs(line, g.linesToStandardError ? stderr : stdout);
}

float nextRandom() {
    g.randomState = g.randomState * 214013u + 2531011u;
    return float((g.randomState >> 16) & 0x7FFF) * kRandomScale;
}

void releaseEmitters() {
    for (int e = 0; e < g.emitterCount; ++e) trackedFree(g.emitters[e].particles);
    trackedFree(g.emitters);
    g.emitters = nullptr;
    g.emitterCount = 0;
}

// Loose scenes may keep the sprite beside them or in their content folders.
void loadParticleTexture(const Scene* scene, const LoadContext& context) {
    if (!g.texture) g.texture = trackedArray<Image>(1);
    if (!g.texture) return;
    g.texture->path.set(kParticleTexture);
    LoadHint hint;
    hint.sceneFile = scene ? scene->foundAt.c_str() : nullptr;
    int status = loadImage(g.texture, imageRequest(context, hint));
    g.textureLoaded = status == 0 && g.texture->width > 0 && g.texture->height > 0;
    printSetupLine("PARTICLE-> added texture\n");
}

// The emitter's placement at the scene's start, so the first particles leave
// from where the null object stands rather than from the origin.
void placeEmitterAtStart(const Scene* scene, ParticleEmitter& e, const RenderSettings& render) {
    for (SceneItem* item = scene->objectList; item; item = item->next) {
        if (item->mesh != e.mesh) continue;
        evaluateItemTransform(&e.mesh->transform, item, scene->unitScale, 0.0f);
        e.item = item;
        e.followsParents = render.emittersFollowParents;
        e.fromPivots = render.childrenFromPivots;
        if (e.followsParents) itemStandpoint(scene, item, 0.0f, e.standpoint, e.fromPivots);
        return;
    }
}

bool addEmitter(const Scene* scene, int meshIndex, const RenderSettings& render) {
    Mesh* mesh = scene->meshes[meshIndex];
    ParticleEmitter parsed{};
    if (parseEmitterName(mesh->path.c_str(), &parsed) != 0) {
        logPrint("Particle emiter at object %d (%s) skipped : bad name !", meshIndex, mesh->path.c_str());
        return false;
    }
    Particle* particles = trackedArray<Particle>(size_t(parsed.count > 0 ? parsed.count : 1));
    if (!particles) return false;
    logPrint("Got particle emiter %d at object %d (%s)", g.emitterCount, meshIndex, mesh->path.c_str());
    ParticleEmitter& e = g.emitters[g.emitterCount];
    e = parsed;
    e.mesh = mesh;
    e.particles = particles;
    ++g.emitterCount;
    placeEmitterAtStart(scene, e, render);
    for (int j = 0; j < e.count; ++j) spawnParticle(&e, j);
    return true;
}

// The camera's view as the particles find it: its column-major matrix, and
// how long one world unit is along the viewer's right and up axes (1 unless
// a camera parent scales).
struct ViewerFrame {
    GLfloat view[16];
    float unitRight;
    float unitUp;
};

ViewerFrame readViewerFrame() {
    ViewerFrame f;
    glGetFloatv(GL_MODELVIEW_MATRIX, f.view);
    const GLfloat* m = f.view;
    f.unitRight = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    f.unitUp = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    return f;
}

// The particle's place in the viewer's frame. Drawn there with no turn of
// its own, its square faces the viewer whatever the camera's heading, pitch
// and bank, and stays at the particle's place.
void faceViewer(const ViewerFrame& f, const float world[3], float eye[3]) {
    const GLfloat* m = f.view;
    for (int r = 0; r < 3; ++r)
        eye[r] = m[r] * world[0] + m[4 + r] * world[1] + m[8 + r] * world[2] + m[12 + r];
}

// The particle's place is the square's lower left corner, not its centre.
void drawParticleQuad(const float eye[3], float width, float height) {
    float x = eye[0], y = eye[1], z = eye[2];
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1, 1);
    glVertex3f(x + width, y + height, z);
    glTexCoord2f(0, 1);
    glVertex3f(x, y + height, z);
    glTexCoord2f(1, 0);
    glVertex3f(x + width, y, z);
    glTexCoord2f(0, 0);
    glVertex3f(x, y, z);
    glEnd();
}

// Where each emitter that follows its parents stands at the scene's time, so
// that the particles born this frame leave from there.
void followParents() {
    if (!g.scene) return;
    const float time = sceneTime(g.scene);
    for (int k = 0; k < g.emitterCount; ++k) {
        ParticleEmitter& e = g.emitters[k];
        if (e.followsParents && e.item) itemStandpoint(g.scene, e.item, time, e.standpoint, e.fromPivots);
    }
}

}  // namespace

int parseEmitterName(const char* name, ParticleEmitter* out) {
    if (!name || !out) return kErrMissing;
    ParticleEmitter e{};
    float unused = 0;
    char tail = 0;
    int fields = sscanf(name, "particle_%d_%f_%f_%f_%f_%f_%f_%d%c", &e.count, &e.lifeScale, &e.gravity,
                        &e.speedScale, &unused, &e.riseScale, &e.size, &e.mode, &tail);
    // All eight numbers are needed; anything after them is allowed (LightWave
    // appends " (1)" to cloned names), but the values must be usable.
    if (fields < 8) return kErrBadValue;
    if (e.count < 0 || e.count > kMaxParticlesPerEmitter) return kErrBadValue;
    const float values[] = {e.lifeScale, e.gravity, e.speedScale, unused, e.riseScale, e.size};
    for (float v : values)
        if (!std::isfinite(v)) return kErrBadValue;
    *out = e;
    return kOk;
}

void spawnParticle(ParticleEmitter* e, int j) {
    Particle& p = e->particles[j];
    const float* origin = e->followsParents ? e->standpoint : e->mesh ? e->mesh->transform.position : nullptr;
    for (int a = 0; a < 3; ++a) {
        p.origin[a] = origin ? origin[a] : 0.0f;
        p.offset[a] = 0;
    }
    p.direction[0] = nextRandom() - 0.5f;
    p.direction[1] = nextRandom() * e->riseScale - 0.5f;
    p.direction[2] = nextRandom() - 0.5f;
    p.speed = nextRandom() * e->speedScale;
    p.life = nextRandom() * e->lifeScale;
}

void updateParticle(ParticleEmitter* e, int j) {
    if (e->mode != 1 && e->mode != 2) return;
    Particle& p = e->particles[j];
    for (int a = 0; a < 3; ++a) p.offset[a] += p.direction[a] * p.speed;
    p.life -= 1;
    if (e->mode == 1 && !(p.life > 0)) spawnParticle(e, j);
    p.direction[1] -= e->gravity;
}

static bool isEmitter(const Mesh* mesh) {
    return mesh && mesh->isNull && strncmp(mesh->path.c_str(), kEmitterPrefix, 8) == 0;
}

static bool hasEmitter(const Scene* scene) {
    int meshes = scene->meshCount < kMaxSceneMeshes ? scene->meshCount : kMaxSceneMeshes;
    for (int i = 0; i < meshes; ++i)
        if (isEmitter(scene->meshes[i])) return true;
    return false;
}

void setupParticles(Scene* scene, const LoadContext& context) {
    releaseEmitters();
    g.scene = scene;
    if (!g.spriteOnDemand || (scene && hasEmitter(scene))) loadParticleTexture(scene, context);
    if (!scene) {
        logPrint("Can't grab scene !");
        return;
    }
    printSetupLine("PARTICLE-> scene grabbed\n");
    int meshes = scene->meshCount < kMaxSceneMeshes ? scene->meshCount : kMaxSceneMeshes;
    if (meshes <= 0) return;
    g.emitters = trackedArray<ParticleEmitter>(size_t(meshes));
    if (!g.emitters) return;
    for (int i = 0; i < meshes; ++i) {
        if (isEmitter(scene->meshes[i])) addEmitter(scene, i, context.render);
    }
}

void drawParticles(float) {
    if (g.emitterCount == 0) return;
    // A particle texture that failed to load draws the squares untextured
    // rather than with whatever texture the last surface left bound.
    if (g.textureLoaded)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glBindTexture(GL_TEXTURE_2D, g.textureLoaded ? g.texture->texture : 0);
    if (!g.frozen) followParents();
    setMatrixMode(GL_MODELVIEW);
    const ViewerFrame frame = readViewerFrame();
    pushMatrix();
    loadIdentity();
    for (int k = 0; k < g.emitterCount; ++k) {
        ParticleEmitter& e = g.emitters[k];
        const float side = std::trunc(e.size * 0.5f);
        for (int j = 0; j < e.count; ++j) {
            if (!g.frozen) updateParticle(&e, j);
            const Particle& p = e.particles[j];
            if (!(p.life > 0)) continue;
            const float world[3] = {p.origin[0] + p.offset[0], p.origin[1] + p.offset[1],
                                    p.origin[2] + p.offset[2]};
            float eye[3];
            faceViewer(frame, world, eye);
            float a = p.life / e.lifeScale;
            glColor4f(a, a, a, a);
            drawParticleQuad(eye, side * frame.unitRight, side * frame.unitUp);
        }
    }
    popMatrix();
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
}

int particleEmitterCount() { return g.emitterCount; }

ParticleEmitter* particleEmitter(int index) {
    if (index < 0 || index >= g.emitterCount) return nullptr;
    return &g.emitters[index];
}

void particlesSetup(const ParticleConfig& config) {
    particlesShutdown();
    g.spriteOnDemand = config.spriteOnDemand;
    g.linesToStandardError = config.linesToStandardError;
}

// The texture record is forgotten, not released: an image list may still
// hold it, and it goes with the run's other tracked blocks.
void particlesShutdown() {
    releaseEmitters();
    g = ParticleState();
}

void setParticlesFrozen(bool frozen) { g.frozen = frozen; }
