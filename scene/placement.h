// Where items stand: the one place where an item's channels at a time, its
// pivot and its ancestors become placement steps, where a camera's view is
// made, and where the view's extents come from. The steps go to a MatrixSteps:
// the OpenGL matrix stack when drawing, a Matrix on the CPU elsewhere (the
// default camera's framing, the show's precalculation, particle emitters).
// Drawing axes throughout: lengths times the scene's unit scale, angles in
// degrees, z negated.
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

// ---- Channels -------------------------------------------------------------

// An item's nine channel values at one time, as its envelopes give them
// (position x, y, z in file units, heading, pitch and bank in radians, scale
// x, y and z), and its pivot as the loader keeps it (file axes, times the
// unit scale), in drawing axes. evaluateItemTransform evaluates the channels
// and hands them here.
ItemTransform transformFromChannels(const float channels[9], const float pivot[3], float unitScale);
// The position channel values (file units) that put an item without a parent
// at `drawing` (drawing axes): transformFromChannels undone.
void positionChannelsFor(const float drawing[3], float unitScale, float channels[3]);
// The length in drawing axes of one file unit: 10 / GridSize x
// ViewZoomFactor, 1 where that gives 0 or no finite number.
float unitScaleOf(float gridSize, float viewZoomFactor);

// ---- The ancestor walk ----------------------------------------------------

// The parent links of a table of items numbered from 1.
class ParentLinks {
  public:
    virtual int itemCount() const = 0;
    // The number of item n's parent, 0 for none (n is 1..itemCount()).
    virtual int parentOf(int n) const = 0;

  protected:
    ~ParentLinks() = default;
};

// The links of a loaded scene's items.
class SceneParentLinks final : public ParentLinks {
  public:
    explicit SceneParentLinks(const Scene* scene) : scene_(scene) {}
    int itemCount() const override;
    int parentOf(int n) const override;

  private:
    const Scene* scene_;
};

constexpr int kChainDoesNotEnd = -1;

// The one walk up an item's ancestors, for every caller: the ancestors of an
// item whose parent is item `parent` (0 for none), direct parent first, their
// numbers written to `ancestors` (room for kMaxAncestors; nullptr to count
// only). An item whose parent is its own parent has none, and the walk ends at
// an item without a parent or at a number that names no item. Returns how many
// ancestors there are, or kChainDoesNotEnd when the chain has not ended after
// kMaxAncestors links (it loops, or is longer than a ParentChain holds; the
// loader refuses both).
int walkAncestors(const ParentLinks& links, int parent, int* ancestors);

// The ancestors of an item at `time`, direct parent first, each evaluated with
// the scene's unit scale. A chain that does not end is dropped whole: the item
// is then placed as if it had no parent. Returns the number kept.
int buildParentChain(ParentChain* chain, const Scene* scene, const SceneItem* item, float time);

// ---- Placement ------------------------------------------------------------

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
// The ancestors by the rule of the look: from their pivot points with
// `fromPivots` (RenderSettings::childrenFromPivots), else applyAncestors.
void applyAncestorsOf(MatrixSteps& steps, const ParentChain& chain, bool fromPivots);
// An item's whole placement: its ancestors, then the item itself at the
// unit scale `k`. `fromPivots` as in applyAncestorsOf, in every call below.
Matrix placementMatrix(const ParentChain& ancestors, const ItemTransform& item, float k,
                       bool fromPivots = false);
// An object item's whole placement at `time` as a matrix.
Matrix itemPlacementMatrix(const Scene* scene, const SceneItem* item, float time, bool fromPivots = false);
// Where an item stands at `time`: its position carried by its ancestors (its
// own turn, pivot and scale move what it carries, not where it stands).
void itemStandpoint(const Scene* scene, const SceneItem* item, float time, float out[3],
                    bool fromPivots = false);

// ---- Camera views ---------------------------------------------------------

// The view from a camera: the exact inverse of the placement an object item
// in the camera's place would get, the camera's own scale left out. Its own
// pivot, turn and position are undone first, then its ancestors, the direct
// parent first, each by its scale, pivot, turn and position. A scale of 0 has
// no inverse: that axis's scale is left out. A camera with at most one parent, without
// a pivot or a scale on it, gets the steps it always had: minus bank about z,
// pitch about x, heading about y, minus the position, and the same for the
// parent.
// With `fromPivots` the ancestors are undone as applyAncestorsFromPivots
// places them (the LightWave look): without their own pivots.
void applyCameraView(MatrixSteps& steps, const ItemTransform& camera, const ParentChain& ancestors,
                     bool fromPivots = false);
Matrix cameraViewMatrix(const ItemTransform& camera, const ParentChain& ancestors, bool fromPivots = false);
// A camera item's placement at `time` (any item's evaluation), also kept in
// its Camera record: the position with z as in the file, angles in degrees.
ItemTransform evaluateCamera(Camera* camera, const SceneItem* item, float unitScale, float time);
// The view from a Camera record alone (no pivot, no ancestors).
void applyCameraPlacement(MatrixSteps& steps, const Camera& camera);

// ---- Projection -----------------------------------------------------------

// The planes every view is cut at: near at distance 1, far at the distance the
// scene files were authored against (bit pattern 0x56B5E621).
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 100000000376832.0f;

// Half the view's width and height at the near plane.
struct ViewExtents {
    float across;
    float up;
};
// Across: the frame's width over its height, divided by the zoom. Up: the
// window's width over its height divided by the zoom, or with square pixels
// the extent across divided by the window's width over its height (a window
// of the frame's shape then sees 1 / zoom). False when either is not a finite
// number other than 0 (a zero zoom or size).
bool viewExtents(float zoom, float frameAspect, float windowAspect, bool squarePixels, ViewExtents* out);
