// The large object the object and export benchmarks measure: a wavy sheet of
// over 1,000,000 triangles, 4 surfaces, a UV map with per-polygon entries and
// 2 morph maps, as a record for the content writers.
#pragma once
#include "authoring/authoring.h"

constexpr int kGrid = 710;  // 709 x 709 quadrilaterals: 1,005,362 triangles

// A wavy sheet of kGrid x kGrid points; row bands of quadrilaterals carry the
// four surfaces: UV-mapped and smooth, cylindrical, planar, plain smooth.
inline authoring::LwoObject largeObjectRecord() {
    using namespace authoring;
    LwoObject o;
    LwoVertexMap uvs{"TXUV", "Main", {}, {}}, lift{"MORF", "Lift", {}, {}}, twist{"MORF", "Twist", {}, {}};
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            uint32_t i = uint32_t(y * kGrid + x);
            o.points.push_back({float(x) * 0.01f, float(y) * 0.01f, float((x * 7 + y * 3) % 11) * 0.001f});
            uvs.points.push_back(i);
            uvs.values.insert(uvs.values.end(), {float(x) / kGrid, float(y) / kGrid});
            lift.points.push_back(i);
            lift.values.insert(lift.values.end(), {0, 0, 0.05f});
            if (x % 2 == 0) {
                twist.points.push_back(i);
                twist.values.insert(twist.values.end(), {0.01f, -0.01f, 0});
            }
        }
    }
    o.vertexMaps = {uvs, lift, twist};
    LwoPolygonUvMap seams{"Main", {}};
    const int quads = kGrid - 1;
    for (int y = 0; y < quads; ++y) {
        for (int x = 0; x < quads; ++x) {
            uint32_t i = uint32_t(y * kGrid + x);
            uint32_t polygon = uint32_t(o.polygons.size());
            o.polygons.push_back({{i, i + 1, i + 1 + kGrid, i + kGrid}, uint16_t(y * 4 / quads)});
            if (x == quads - 1) seams.corners.push_back({i + 1, polygon, 1.0f, float(y) / kGrid});
        }
    }
    o.polygonUvMaps = {seams};
    o.tags = {"Skin", "Band", "Decal", "Plain"};
    o.clips = {"images/skin.tga"};
    LwoImageBlock colour;
    colour.projection = authoring::Projection::kUv;
    colour.uvMapName = "Main";
    colour.clip = 1;
    LwoImageBlock cylinder;
    cylinder.projection = authoring::Projection::kCylindrical;
    cylinder.axis = authoring::Axis::kY;
    cylinder.size = {7, 7, 7};
    cylinder.center = {3.5f, 3.5f, 0};
    cylinder.clip = 1;
    LwoImageBlock planar = cylinder;
    planar.projection = authoring::Projection::kPlanar;
    planar.axis = authoring::Axis::kZ;
    planar.size = {7, 7, 1};
    LwoSurface skin{"Skin", {1, 0.8f, 0.7f}, 1, 0, 0, 1.5f, false, {colour}};
    LwoSurface band{"Band", {0.2f, 0.2f, 1}, 1, 0, 0, 0, false, {cylinder}};
    LwoSurface decal{"Decal", {0.8f, 0.8f, 0.8f}, 1, 0, 0, 0, false, {planar}};
    LwoSurface plain{"Plain", {0.5f, 0.5f, 0.5f}, 1, 0, 0, 1.5f, false, {}};
    o.surfaces = {skin, band, decal, plain};
    return o;
}

