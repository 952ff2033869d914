// Surface values at the frame drawn: the envelopes an object's surfaces name
// (colour per component, diffuse, luminosity, specular, glossiness,
// transparency, vertex colour intensity) evaluated at the scene's time into
// the values the LightWave look draws with. A value without an envelope
// keeps what the file gives.
#include "base/status.h"
#include "scene/scene.h"

namespace {

void evaluateInto(const Envelope* envelope, float time, float* value) {
    if (!envelope) return;
    float v = evaluateEnvelope(envelope, time);
    if (v == v) *value = v;  // NaN keys leave the value
}

}  // namespace

int evaluateSurfaceFrame(Mesh* mesh, float time) {
    if (!mesh) return kErrMissing;
    for (int i = 0; i < mesh->surfaceCount && mesh->surfaces; ++i) {
        Surface& s = mesh->surfaces[i];
        if (!s.layers) continue;
        const SurfaceEnvelopes& e = s.layers->envelopes;
        SurfaceShading& sh = s.shading;
        for (int k = 0; k < 3; ++k) evaluateInto(e.color[k], time, &s.frameColor[k]);
        if (e.diffuse) sh.diffuseGiven = 1;
        if (e.glossiness) sh.glossinessGiven = 1;
        evaluateInto(e.diffuse, time, &sh.diffuse);
        evaluateInto(e.luminosity, time, &sh.luminosity);
        evaluateInto(e.specular, time, &sh.specular);
        evaluateInto(e.glossiness, time, &sh.glossiness);
        evaluateInto(e.transparency, time, &sh.transparency);
        evaluateInto(s.layers->vertexColorEnvelope, time, &s.layers->vertexColorIntensity);
    }
    return kOk;
}
