// Near and far planes fitted to what the camera can see, frame by frame: a
// table-top scene seen from a few centimetres and a landscape seen from
// kilometres away both get the depth buffer's precision where their geometry
// is, instead of a near plane at one unit and a far plane at 1e14.
#pragma once

#include "scene/scene.h"

struct DepthPlanes {
    float nearPlane;
    float farPlane;
    bool fitted;  // false: nothing in view, the given planes stand
};

// The planes round the boxes of every drawn object (its current points,
// placed at `time`) and of the live particles that lie in front of the
// camera and within the projection's sides, with some room on either side;
// `view` is the camera's view matrix and `projection` the frame's projection
// (both column-major). A box the camera stands inside brings the near plane
// to a ten-thousandth of the far one. Without anything in view, `nearPlane`
// and `farPlane` come back unchanged. Objects are placed as the frame draws
// them: `fromPivots` as RenderSettings::childrenFromPivots.
DepthPlanes fitDepthPlanes(const Scene* scene, float time, const float view[16], const float projection[16],
                           float nearPlane, float farPlane, bool fromPivots);
