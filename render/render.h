// The scene render pass, mesh drawing with surface state, and particles.
#pragma once

#include "object/mesh.h"
#include "scene/scene.h"

// Scene pass
int renderScene(Scene* scene);
int applyItemTransform(const ItemTransform* transform, float scale);
void setupProjection(Scene* scene, float time);
void applyCameraView(const Camera* camera);
void setAmbientLight(float red, float green, float blue, float intensity);
int setupLight(Light* light);
void drawObjectPass(Scene* scene, int pass, float time);
int drawObject(Mesh* mesh, int pass);

// Mesh drawing
void drawMesh(Mesh* mesh, int pass);
void setPrecalcMode(int mode);

// Particles
void setupParticles();
void drawParticles(float tick);
