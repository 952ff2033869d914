// Where items stand: the one place where an item's channels at a time, its
// pivot and its ancestors become placement steps, and where a camera's view is
// made. The steps go to a MatrixSteps: the OpenGL matrix stack when drawing,
// a Matrix on the CPU elsewhere (the default camera's framing, the show's
// precalculation). Drawing axes throughout: lengths times the scene's unit
// scale, angles in degrees, z negated.
#pragma once
#include "scene/scene.h"

// Receives the steps of a placement in order. Each multiplies the current
// matrix on the right, as OpenGL's matrix calls do.
class MatrixSteps {
  public:
    virtual void translate(float x, float y, float z) = 0;
    virtual void rotate(float degrees, float x, float y, float z) = 0;
    virtual void scale(float x, float y, float z) = 0;

  protected:
    ~MatrixSteps() = default;
};

// Column-major 4 x 4, like OpenGL's matrices.
struct Matrix {
    float m[16];
};

Matrix identityMatrix();
Matrix multiplyMatrices(const Matrix& a, const Matrix& b);
void transformPoint(const Matrix& m, const float in[3], float out[3]);

// The steps applied to a Matrix on the CPU, starting from the identity.
class MatrixBuilder final : public MatrixSteps {
  public:
    Matrix matrix = identityMatrix();
    void translate(float x, float y, float z) override;
    // Exact for the three unit axes the placements use; any other axis is
    // normalised first.
    void rotate(float degrees, float x, float y, float z) override;
    void scale(float x, float y, float z) override;
};

// The ancestors of an item at `time`, direct parent first, each evaluated
// with the scene's unit scale. An item whose parent names the same parent as
// the item itself has none. A chain that has not ended after kMaxAncestors
// links (it loops, or is longer than the table; the loader refuses both) is
// dropped whole: the item is then placed as if it had no parent. Returns the
// number of ancestors kept.
int buildParentChain(ParentChain* chain, const Scene* scene, const SceneItem* item, float time);

// Translation by the position, then rotation by minus heading about y, by
// minus pitch about x and by bank about z.
void applyItemOrientation(MatrixSteps& steps, const ItemTransform& t);
// The orientation, then translation by the pivot offset and scaling by k
// times the item's scale.
void applyItemPlacement(MatrixSteps& steps, const ItemTransform& t, float k);
// The chain's entries from the farthest ancestor down to the direct parent,
// each placed at scale 1 (the unit scale enters once, with the item itself).
void applyAncestors(MatrixSteps& steps, const ParentChain& chain);
// The same as LightWave places children: an ancestor's position is that of
// its pivot point, and its children hang from there, so an ancestor's own
// pivot offset (which moves only its own geometry) is left out. Layers of
// one object parented to each other stand where they were modelled.
void applyAncestorsFromPivots(MatrixSteps& steps, const ParentChain& chain);
// An object item's whole placement at `time` as a matrix: its ancestors,
// then the item at the scene's unit scale.
Matrix itemPlacementMatrix(const Scene* scene, const SceneItem* item, float time);

// A camera item's evaluated position (unit scale, z as in the file) and
// angles in degrees at `time`.
void evaluateCamera(Camera* camera, const SceneItem* item, float unitScale, float time);
// The view from a camera: rotation by minus bank about z, by pitch about x,
// by heading about y, then translation by (-x, -y, +z) of its position.
void applyCameraPlacement(MatrixSteps& steps, const Camera& camera);
// The camera's ancestors, farthest first, each undone the way the camera's
// own placement is: minus bank, pitch, heading, then minus its position.
void applyCameraAncestors(MatrixSteps& steps, const ParentChain& chain);
