// GLSL programs for the drawing code. A context offers them from OpenGL 2.0,
// or through the ARB shader extensions (the same calls under older names);
// the calls are looked up through the context's own lookup under the names it
// has. ZELVOR_SHADERS=0 (or off) in the environment, or setShadersAllowed,
// switches them off: no shader call is then ever made. Programs live in one
// context: a program made in an earlier context is known dead and is never
// deleted through the wrong one.
#pragma once
#include <cstdint>
#include <string>

// One linked program, owned by its record; zero-filled means none.
struct ShaderProgram {
    uint32_t name;
    uint32_t context;  // the context it was made in
};

// Whether programs can be used in the current context (offered and not
// switched off). The first call in a context looks at its strings.
bool shadersUsable();
// 1 turns shaders on where the context offers them, 0 off, -1 leaves it to
// ZELVOR_SHADERS.
void setShadersAllowed(int allowed);
// The rule applied to a context's version and extension strings.
bool contextOffersShaders(const char* version, const char* extensions);
// Whether the calls in use are the ARB extensions' (the context is older
// than 2.0); for reports and tests.
bool shadersThroughExtensions();

// Compiles both stages and links them. On failure the program is left empty
// and `log` holds the driver's words.
bool buildShaderProgram(ShaderProgram* program, const char* vertexSource, const char* fragmentSource,
                        std::string* log);
void releaseShaderProgram(ShaderProgram* program);
bool shaderProgramCurrent(const ShaderProgram* program);
// Draws with the program from now on; nullptr goes back to fixed function.
void useShaderProgram(const ShaderProgram* program);
// -1 for a name the linked program does not use.
int shaderUniform(const ShaderProgram* program, const char* name);
void setUniformInt(int location, int value);
void setUniformFloats(int location, int components, int count, const float* values);
// Binds `texture` (0 for none) to the 2D target of texture unit `unit` (1 to
// 7) for programs to sample, unit 0 staying the active one; the unit is never
// enabled, so fixed function does not see it. False where shaders are not
// usable or the context has no second unit.
bool bindProgramTexture(int unit, uint32_t texture);
// Uniform floats the fragment stage can hold in the current context.
int fragmentUniformCapacity();
int liveShaderPrograms();

// Set-up and shut-down of the module's state: the switch goes back to the
// environment and the calls are looked up again in the next context. Programs
// belong to their owners, who release them before shut-down.
void shaderCallsSetup();
void shaderCallsShutdown();
