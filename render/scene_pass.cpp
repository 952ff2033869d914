// The per-frame scene pass: projection from the camera zoom, the first camera
// with its ancestors, ambient light and up to eight lights, a fixed material,
// then every object item in an opaque and an additive pass. Everything it
// evaluates lands in fixed records (one ParentChain reused for every item), so
// a frame allocates nothing.
#include <GL/gl.h>

#include <cmath>

#include "base/status.h"
#include "render/gl_helpers.h"
#include "render/lightwave_shading.h"
#include "render/look_frame.h"
#include "render/render.h"
#include "render/transparency.h"
#include "scene/placement.h"

namespace {

struct ScenePassState {
    ParentChain chain;
};
ScenePassState g;

// Placement steps go to the OpenGL matrix stack through the state helpers.
class GlSteps final : public MatrixSteps {
  public:
    void translate(float x, float y, float z) override { ::translate(x, y, z); }
    void rotate(float degrees, float x, float y, float z) override { ::rotate(degrees, x, y, z); }
    void scale(float x, float y, float z) override { ::scale(x, y, z); }
};

// The view is the inverse of where the camera item stands, its ancestors
// included.
void placeCamera(Scene* scene, float time, const RenderSettings& render) {
    SceneItem* item = scene->cameraList;
    ItemTransform own = evaluateCamera(item->camera, item, scene->unitScale, time);
    buildParentChain(&g.chain, scene, item, time);
    GlSteps gl;
    applyCameraView(gl, own, g.chain, render.childrenFromPivots);
}

// ---- lights as LightWave places them ----------------------------------------

// Fixed-function spot lights cut off hard at their cutoff and can only fade
// toward it by cos^e of the angle from the axis. The exponent puts half the
// light at the middle of the soft edge; a cone without an edge stays hard.
float spotExponent(float cone, float edge) {
    if (!(edge > 0.0f)) return 0.0f;
    float middle = cone - 0.5f * std::fmin(edge, cone);
    float c = std::cos(middle / kRadiansToDegrees);
    if (!(c > 0.0f) || c >= 1.0f) return 0.0f;
    float e = std::log(0.5f) / std::log(c);
    return std::fmin(std::fmax(e, 0.0f), 128.0f);
}

// Falloff as attenuation 1 / (constant + linear d + quadratic d^2), d the
// distance in scene units. Inverse distance and its square are exact, with the
// range as the distance of full intensity; linear falloff (full at the light,
// none at the range) has no such form and is matched at half the range.
void setFalloff(GLenum id, const Light* l, float range) {
    float constant = 1, linear = 0, quadratic = 0;
    if (range > 0.0f && std::isfinite(range)) {
        if (l->falloffType == 1) {
            quadratic = 4.0f / (range * range);
        } else if (l->falloffType == 2) {
            constant = 0;
            linear = 1.0f / range;
        } else if (l->falloffType == 3) {
            constant = 0;
            quadratic = 1.0f / (range * range);
        }
    }
    glLightf(id, GL_CONSTANT_ATTENUATION, constant);
    glLightf(id, GL_LINEAR_ATTENUATION, linear);
    glLightf(id, GL_QUADRATIC_ATTENUATION, quadratic);
}

// Sets the light's colour and spot terms under a matrix that carries the
// light item's full placement: position at the origin, shining along its
// own +z (stored z is negated, so along -z here).
void setPlacedLight(const Light* l, float time, float unitScale) {
    GLenum id = GLenum(l->glLight);
    float i = l->intensity;
    const GLfloat color[4] = {l->color[0] * i, l->color[1] * i, l->color[2] * i, 1};
    const GLfloat none[4] = {0, 0, 0, 1};
    glLightfv(id, GL_AMBIENT, none);
    glLightfv(id, GL_DIFFUSE, color);
    glLightfv(id, GL_SPECULAR, color);
    const GLfloat along[3] = {0, 0, -1};
    glLightfv(id, GL_SPOT_DIRECTION, along);
    if (l->type == kLightDistant) {
        const GLfloat towardLight[4] = {0, 0, 1, 0};
        setFalloff(id, l, 0);
        glLightf(id, GL_SPOT_CUTOFF, 180);
        glLightf(id, GL_SPOT_EXPONENT, 0);
        glLightfv(id, GL_POSITION, towardLight);
        return;
    }
    float range = (l->rangeEnvelope ? evaluateEnvelope(l->rangeEnvelope, time) : l->range) * unitScale;
    setFalloff(id, l, range);
    float cutoff = 180, exponent = 0;
    if (l->type == kLightSpot) {
        float cone = l->coneEnvelope ? evaluateEnvelope(l->coneEnvelope, time) : l->coneAngle;
        float edge = l->edgeEnvelope ? evaluateEnvelope(l->edgeEnvelope, time) : l->edgeAngle;
        cutoff = std::isfinite(cone) ? std::fmin(std::fmax(cone, 0.0f), 90.0f) : 90.0f;
        exponent = spotExponent(cutoff, std::isfinite(edge) ? edge : 0.0f);
    }
    const GLfloat origin[4] = {0, 0, 0, 1};
    glLightf(id, GL_SPOT_CUTOFF, cutoff);
    glLightf(id, GL_SPOT_EXPONENT, exponent);
    glLightfv(id, GL_POSITION, origin);
}

// A light item placed like an object item: its ancestors, then its own
// position and rotation (its scale would only shorten its direction).
// The per-pixel drawing takes every light; fixed function the first eight.
// Linear and area lights light as point lights.
void placeLightItem(Scene* scene, SceneItem* item, float time, const RenderSettings& render) {
    Light* l = item->light;
    bool fixed = l->glLight >= GL_LIGHT0 && l->glLight <= GL_LIGHT7;
    if (l->type < kLightPoint || l->type > kLightArea || (!fixed && !shadingFrameActive())) return;
    pushMatrix();
    GlSteps gl;
    buildParentChain(&g.chain, scene, item, time);
    applyAncestorsOf(gl, g.chain, render.childrenFromPivots);
    ItemTransform own;
    evaluateItemTransform(&own, item, scene->unitScale, time);
    applyItemOrientation(gl, own);
    addLookLight(l, time, scene->unitScale);
    if (fixed) setPlacedLight(l, time, scene->unitScale);
    popMatrix();
    if (!fixed) return;
    glEnable(GLenum(l->glLight));
    l->enabled = 1;
}

void placeLights(Scene* scene, float time, const RenderSettings& render) {
    for (int n = 0; n < kMaxLights; ++n) glDisable(GLenum(GL_LIGHT0 + n));
    setAmbientLight(scene->ambientColor[0], scene->ambientColor[1], scene->ambientColor[2],
                    scene->ambientIntensity);
    int n = 0;
    for (SceneItem* item = scene->lightList; item; item = item->next, ++n) {
        Light* l = item->light;
        if (!l) continue;
        // A light keeps the drawing-axes position and angles of its item.
        ItemTransform t;
        evaluateItemTransform(&t, item, scene->unitScale, time);
        for (int i = 0; i < 3; ++i) l->position[i] = t.position[i];
        l->heading = t.heading;
        l->pitch = t.pitch;
        l->bank = t.bank;
        l->glLight = GL_LIGHT0 + n;
        if (l->intensityEnvelope) l->intensity = evaluateEnvelope(l->intensityEnvelope, time);
        if (render.lightsAsPlaced)
            placeLightItem(scene, item, time, render);
        else
            setupLight(l);
    }
}

void setFixedMaterial() {
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
}

// True when the morph target blend rewrote the mesh's points.
bool evaluateDeformation(Scene* scene, SceneItem* item, Mesh* m, float time) {
    int forms = item->morphFormCount < kMaxMorphForms ? item->morphFormCount : kMaxMorphForms;
    for (int f = 0; f < forms; ++f) {
        const MorphForm& form = item->morphForms[f];
        setMorphWeight(m, form.name.c_str(), evaluateEnvelope(form.weightEnvelope, time));
    }
    bool blended = false;
    if (item->morphTarget > 0 && !m->isNull && item->morphTarget <= scene->meshCount &&
        item->morphTarget <= kMaxSceneMeshes) {
        float amount = item->morphEnvelope ? evaluateEnvelope(item->morphEnvelope, time) : item->morphAmount;
        blended = blendMorphTarget(m, scene->meshes[item->morphTarget - 1], amount) == 0;
    }
    if (item->hasDissolve) {
        float d = item->dissolveEnvelope ? evaluateEnvelope(item->dissolveEnvelope, time) : item->dissolve;
        setMeshOpacity(m, 1 - d);
    }
    return blended;
}

}  // namespace

int applyItemTransform(const ItemTransform* t, float k) {
    if (!t) return kErrMissing;
    GlSteps gl;
    applyItemPlacement(gl, *t, k);
    return kOk;
}

void setupProjection(Scene* scene, float time, const RenderSettings& render) {
    setupProjection(scene, time, render, kNearPlane, kFarPlane);
}

void setupProjection(Scene* scene, float time, const RenderSettings& render, float nearPlane,
                     float farPlane) {
    if (!scene) return;
    setMatrixMode(GL_PROJECTION);
    loadIdentity();
    float zoom = scene->zoomEnvelope ? evaluateEnvelope(scene->zoomEnvelope, time) : scene->zoomFactor;
    float fa = float(scene->frameWidth) / float(scene->frameHeight);
    float va = float(scene->viewportWidth) / float(scene->viewportHeight);
    // A zero zoom or size would hand glFrustum an infinite or NaN extent and
    // leave the projection undefined; the frame is then drawn unprojected.
    ViewExtents e;
    if (!viewExtents(zoom, fa, va, render.squarePixels, &e)) return;
    // The extents are the view's at distance 1; the near plane takes them
    // at its own distance (times 1 leaves the original planes' exact).
    float n = nearPlane;
    frustum(-e.across * n, e.across * n, -e.up * n, e.up * n, n, farPlane);
}

void applyCameraView(const Camera* k) {
    if (!k) return;
    GlSteps gl;
    applyCameraPlacement(gl, *k);
}

void setAmbientLight(float red, float green, float blue, float intensity) {
    const GLfloat ambient[4] = {red * intensity, green * intensity, blue * intensity, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

int setupLight(Light* l) {
    if (!l) return kErrMissing;
    if (l->glLight < GL_LIGHT0 || l->glLight > GL_LIGHT7) return kErrGeneral;
    if (l->type != kLightPoint && l->type != kLightSpot && l->type != kLightDistant) return kErrGeneral;
    GLenum id = GLenum(l->glLight);
    float i = l->intensity;
    const float* c = l->color;
    const float* p = l->position;
    pushMatrix();
    if (l->type == kLightPoint) {
        const GLfloat diffuse[4] = {c[0] * i, c[1] * i, c[2] * i, 1};
        const GLfloat specular[4] = {0, 0, 0, 1};
        const GLfloat position[4] = {p[0], -p[1], p[2], 1};
        glLightfv(id, GL_DIFFUSE, diffuse);
        glLightfv(id, GL_SPECULAR, specular);
        glLightf(id, GL_CONSTANT_ATTENUATION, 1);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
        glLightf(id, GL_SPOT_CUTOFF, 180);
        glLightf(id, GL_SPOT_EXPONENT, 0);
        glLightfv(id, GL_POSITION, position);
    } else if (l->type == kLightSpot) {
        const GLfloat diffuse[4] = {c[0] * i, c[1] * i, c[2] * i, 0};
        const GLfloat position[4] = {p[0], p[1], -p[2], 1};
        glLightfv(id, GL_DIFFUSE, diffuse);
        glLightf(id, GL_CONSTANT_ATTENUATION, 1);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
        glLightf(id, GL_SPOT_CUTOFF, 180);
        glLightfv(id, GL_POSITION, position);
    } else {
        // Distant lights scale their colour by the intensity like the other
        // types do; the intensity also stays in the fourth component, which
        // fixed-function lighting ignores.
        const GLfloat diffuse[4] = {c[0] * i, c[1] * i, c[2] * i, i};
        const GLfloat direction[4] = {0, 0, -1, 0};
        glLightfv(id, GL_DIFFUSE, diffuse);
        rotate(l->heading, 0, -1, 0);
        rotate(l->pitch, -1, 0, 0);
        rotate(l->bank, 0, 0, 1);
        glLightfv(id, GL_POSITION, direction);
    }
    popMatrix();
    glEnable(id);
    l->enabled = 1;
    return kOk;
}

void drawObjectPass(Scene* scene, int pass, float time, const RenderSettings& render) {
    if (!scene) return;
    for (SceneItem* item = scene->objectList; item; item = item->next) {
        if (scene->hasPrecalc && readBits(precalcStreamOfFrame(), 1) == 0) continue;
        Mesh* m = item->mesh;
        if (!m) continue;
        // The additive pass blends again to the same shape, unless morph maps
        // replaced the blend in the opaque pass: only then is it sent again.
        if (evaluateDeformation(scene, item, m, time) && (pass == 0 || m->morphCount > 0))
            noteShapeChanged(m);
        pushMatrix();
        GlSteps gl;
        buildParentChain(&g.chain, scene, item, time);
        applyAncestorsOf(gl, g.chain, render.childrenFromPivots);
        // Null objects are placed too (never drawn): particle emitters start
        // from the null's evaluated position.
        evaluateItemTransform(&m->transform, item, scene->unitScale, time);
        if (!m->isNull) {
            m->phase = scene->phase;
            if (render.textureLayers && pass == 0) {
                evaluateSurfaceFrame(m, time);
                showSequenceFrames(m, int(std::floor(time * scene->framesPerSecond + 0.001f)));
            }
            applyItemTransform(&m->transform, scene->unitScale);
            // The LightWave look mixes transparent surfaces with what lies
            // behind them: they wait to be drawn back to front.
            if (pass == 1 && render.mixedTransparency)
                queueTransparentObject(m, render);
            else
                drawObject(m, pass, render);
        }
        popMatrix();
    }
    if (pass == 1 && render.mixedTransparency) drawQueuedTransparentObjects(render);
}

int drawObject(Mesh* m, int pass, const RenderSettings& render) {
    if (!m) return kErrMissing;
    if (m->isMorphTarget) return kErrMorphTarget;
    bool lit = render.litSurfaces;
    if (pass == 0) {
        applyMorphs(m);
        if (lit) refreshLitSurfaces(m);
        if (m->morphCount > 0) noteShapeChanged(m);
        // NaN fails both comparisons, so it is caught by the negated test.
        if (!(m->opacity >= 0)) m->opacity = 0;
        if (m->opacity > 1) m->opacity = 1;
    }
    const float* sc = m->transform.scale;
    bool unit = sc[0] == 1.0f && sc[1] == 1.0f && sc[2] == 1.0f && m->morphCount <= 0;
    // The scene's unit scale reaches the model-view matrix too, so a lit
    // surface's normals would shrink with it and light dimly: the LightWave
    // look always renormalises.
    if (unit && !lit)
        glDisable(GL_NORMALIZE);
    else
        glEnable(GL_NORMALIZE);
    if (lit) {
        // Lit surfaces face the way LightWave's polygons do: the side whose
        // points run clockwise on screen is the front.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
    } else {
        glCullFace(GL_FRONT);
    }
    glDisable(GL_DITHER);
    if (m->cullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    if (pass == 0) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        drawMesh(m, 0, render);
    } else if (pass == 1) {
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        drawMesh(m, 1, render);
    }
    glDepthMask(GL_TRUE);
    return kOk;
}

int renderScene(Scene* scene, const RenderSettings& render) {
    if (!scene) return kErrMissing;
    // The loader warns that a scene without a camera has its frames left
    // undrawn: there is no view to draw it through.
    if (!scene->cameraList || !scene->cameraList->camera) return kErrNoCamera;
    GLenum mode = scene->linesMode ? GL_LINE : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    PrecalcStream precalc;
    if (scene->hasPrecalc) precalc = precalcStream(&scene->precalcFile, scene->progress);
    setPrecalcStream(scene->hasPrecalc ? &precalc : nullptr);
    float t = sceneTime(scene);
    setSurfaceTime(t);
    setupProjection(scene, t, render);
    setMatrixMode(GL_MODELVIEW);
    loadIdentity();
    placeCamera(scene, t, render);
    bool look = lookFrameNeeded(render);
    if (look) beginLookFrame(scene, t, render);
    placeLights(scene, t, render);
    setFixedMaterial();
    if (render.litSurfaces) beginLitDrawing();
    drawObjectPass(scene, 0, t, render);
    drawObjectPass(scene, 1, t, render);
    for (SceneItem* item = scene->lightList; item; item = item->next) disableLight(item->light);
    if (render.litSurfaces) finishLitDrawing();
    if (look) endLookFrame();
    setPrecalcStream(nullptr);
    return kOk;
}

