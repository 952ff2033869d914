// Morph weights by name, morph-target blending, dissolve and applyMorphs on
// meshes built here point by point.
#include <gtest/gtest.h>

#include <cmath>

#include "base/status.h"
#include "data/memory.h"
#include "object/mesh.h"
#include "data/memory.h"

namespace {

// A mesh of `points` points with rest positions (i, 2i, 3i) and rest normals
// (0, 0, 1), ready for the per-frame operations.
Mesh* makeMesh(int points, bool normals) {
    // Everything allocated through trackedArray is released by the fixture's TearDown; the tests
    // count on this memory starting at zero, so unset weights and untouched normals read 0.
    Mesh* m = trackedArray<Mesh>(1);
    m->pointCount = points;
    m->points = trackedArray<float>(3 * points);
    // points is the output that blending and applyMorphs write; basePoints is the rest shape, e.g.
    // point 2 rests at (2, 4, 6).
    m->basePoints = trackedArray<float>(3 * points);
    for (int i = 0; i < points; ++i) {
        m->basePoints[3 * i] = float(i);
        m->basePoints[3 * i + 1] = float(2 * i);
        m->basePoints[3 * i + 2] = float(3 * i);
    }
    if (normals) {
        m->needsNormals = 1;
        m->normalCount = points;
        m->normals = trackedArray<float>(3 * points);
        m->baseNormals = trackedArray<float>(3 * points);
        // Only z is written; x and y stay at the zeroed start.
        for (int i = 0; i < points; ++i) m->baseNormals[3 * i + 2] = 1;
    }
    m->opacity = 1;
    return m;
}

MorphMap& addMap(Mesh* m, const char* name) {
    // Takes the next morph slot and bumps morphCount; normal deltas are allocated only for meshes
    // built with normals.
    MorphMap& map = m->morphs[m->morphCount++];
    map.name.set(name);
    map.deltas = trackedArray<float>(3 * m->pointCount);
    if (m->needsNormals) map.normals = trackedArray<float>(3 * m->pointCount);
    return map;
}

class Morph : public ::testing::Test {
  protected:
    // Frees every tracked array after each test, so meshes made inside loops are never freed one
    // by one.
    void TearDown() override { freeAllTracked(); }
};

// form is the name passed to setMorphWeight, map the map's own name, and sets whether the weight
// should land.
struct WeightCase {
    const char* form;
    const char* map;
    bool sets;
};

TEST_F(Morph, WeightMatchesQualifiedAndPlainMapNames) {
    // Matching is exact and case sensitive, against the whole form or the part after its first
    // dot: "Group.Sub.Smile" gives "Sub.Smile", so "Smile" alone misses.
    const WeightCase cases[] = {
        {"Group.Smile", "Smile", true},
        {"Group.Smile", "Group.Smile", true},
        {"Group.Smile", "group.smile", false},
        {"Group.Smile", "Other.Smile", false},
        {".Smile", "Smile", true},
        {"Smile", "Smile", true},
        {"Group.Smile", "Frown", false},
        {"Group.Sub.Smile", "Sub.Smile", true},
        {"Group.Sub.Smile", "Smile", false},
        {"Group.Sub.Smile", "Group.Sub.Smile", true},
    };
    for (const WeightCase& c : cases) {
        Mesh* m = makeMesh(1, false);
        addMap(m, c.map);
        setMorphWeight(m, c.form, 0.75f);
        // A fresh mesh per case keeps the weight at its zero start when nothing matches.
        EXPECT_EQ(m->morphs[0].weight, c.sets ? 0.75f : 0.0f) << c.form << " vs " << c.map;
    }
}

TEST_F(Morph, WeightStopsAtTheFirstMatchingMap) {
    Mesh* m = makeMesh(1, false);
    addMap(m, "Other");
    addMap(m, "Smile");
    addMap(m, "G.Smile");
    // "Smile" equals the part after the dot and comes before "G.Smile", so only map 1 is set.
    setMorphWeight(m, "G.Smile", 0.5f);
    EXPECT_EQ(m->morphs[0].weight, 0.0f);
    EXPECT_EQ(m->morphs[1].weight, 0.5f);
    EXPECT_EQ(m->morphs[2].weight, 0.0f);
}

TEST_F(Morph, ApplyMorphsScalesEachDisplacementByItsWeight) {
    const float weights[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f};
    for (float w : weights) {
        Mesh* m = makeMesh(3, true);
        MorphMap& map = addMap(m, "Dent");
        map.deltas[3 * 1 + 2] = -1;  // point 1 moves (0, 0, -1)
        map.normals[3 * 1 + 0] = 1;  // fully displaced shape's normal at point 1
        map.weight = w;
        applyMorphs(m);
        for (int i = 0; i < 9; ++i) {
            // Coordinate 5 is z of point 1, resting at 3: weight 2 gives 1, weight -1 gives 4.
            float expect = m->basePoints[i] + (i == 5 ? -w : 0.0f);
            EXPECT_FLOAT_EQ(m->points[i], expect) << "weight " << w << " coordinate " << i;
        }
        // Index 3 is x of point 1's normal: rest 0 plus w times the map's 1.
        EXPECT_FLOAT_EQ(m->normals[3], w);  // rest normal + w x map normal, not renormalised
        EXPECT_FLOAT_EQ(m->normals[5], 1.0f);
    }
}

TEST_F(Morph, ApplyMorphsWithoutMapsLeavesTheBlendedShape) {
    Mesh* m = makeMesh(2, true);
    Mesh* target = makeMesh(2, true);
    for (int i = 0; i < 6; ++i) target->basePoints[i] = 10.0f;
    target->baseNormals[0] = 1;
    target->baseNormals[2] = 0;
    // A full blend copies the target's shape into points and normals; with no maps, applyMorphs
    // keeps them.
    ASSERT_EQ(blendMorphTarget(m, target, 1.0f), 0);
    applyMorphs(m);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m->points[i], 10.0f);
    EXPECT_FLOAT_EQ(m->normals[0], 1.0f);
    EXPECT_FLOAT_EQ(m->normals[2], 0.0f);
}

TEST_F(Morph, MapsOverwriteATargetBlendEveryFrame) {
    Mesh* m = makeMesh(2, false);
    addMap(m, "A");
    Mesh* target = makeMesh(2, false);
    for (int i = 0; i < 6; ++i) target->basePoints[i] = 10.0f;
    blendMorphTarget(m, target, 1.0f);
    applyMorphs(m);
    // With a map present applyMorphs rebuilds from basePoints, so the zero-weight map discards the
    // blend.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m->points[i], m->basePoints[i]);
}

TEST_F(Morph, BlendAtZeroAndOneGivesEachRestShape) {
    Mesh* m = makeMesh(4, true);
    Mesh* target = makeMesh(4, true);
    for (int i = 0; i < 12; ++i) target->basePoints[i] = -5.0f + float(i);
    blendMorphTarget(m, target, 0.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->points[i], m->basePoints[i]);
    blendMorphTarget(m, target, 1.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->points[i], target->basePoints[i]);
    blendMorphTarget(m, target, 0.25f);
    // points[3] is x of point 1: target -2, rest 1, so 0.25 × -2 + 0.75 × 1 = 0.25.
    EXPECT_FLOAT_EQ(m->points[3], 0.25f * target->basePoints[3] + 0.75f * m->basePoints[3]);
}

TEST_F(Morph, BlendSkipsWhatHasNoSource) {
    Mesh* m = makeMesh(4, true);
    Mesh* smaller = makeMesh(3, true);
    for (int i = 0; i < 9; ++i) smaller->basePoints[i] = 99.0f;
    smaller->baseNormals[0] = 7;
    for (int i = 0; i < 12; ++i) m->points[i] = -1.0f;
    // A target with fewer points still returns 0 but writes neither points nor normals.
    EXPECT_EQ(blendMorphTarget(m, smaller, 1.0f), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->points[i], -1.0f) << "a short target must not be read";
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->normals[i], 0.0f);

    Mesh* noNormals = makeMesh(4, false);
    for (int i = 0; i < 12; ++i) noNormals->basePoints[i] = 3.0f;
    m->normals[2] = 0.5f;
    // A target without normals has its points copied while the mesh's normals keep their values.
    EXPECT_EQ(blendMorphTarget(m, noNormals, 1.0f), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m->points[i], 3.0f);
    EXPECT_EQ(m->normals[2], 0.5f) << "normals have no source and stay";

    // Either mesh missing is refused with kErrMissing.
    EXPECT_EQ(blendMorphTarget(nullptr, m, 1.0f), kErrMissing);
    EXPECT_EQ(blendMorphTarget(m, nullptr, 1.0f), kErrMissing);
}

TEST_F(Morph, OpacityIsStoredUnclamped) {
    Mesh* m = makeMesh(1, false);
    // Values above 1 are accepted and stored as given.
    EXPECT_EQ(setMeshOpacity(m, 1.5f), 0);
    EXPECT_EQ(m->opacity, 1.5f);
    EXPECT_EQ(setMeshOpacity(nullptr, 0.5f), kErrMissing);
}

}  // namespace
