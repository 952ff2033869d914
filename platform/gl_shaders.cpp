// Shader calls are looked up once per context (told apart by the vertex-data
// serial, which every context change moves on): under their OpenGL 2.0 names
// when the context's version has them, under ARB_shader_objects' otherwise.
// On this platform an ARB handle is an unsigned int like a 2.0 name, so one
// table of calls serves both; only the status queries differ in name.
#include "platform/gl_shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl_context_info.h"
#include "platform/gl_vertex_data.h"

namespace {

using CreateShader = GLuint (*)(GLenum type);
using ShaderSource = void (*)(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* lengths);
using Compile = void (*)(GLuint object);
using CreateProgram = GLuint (*)();
using Attach = void (*)(GLuint program, GLuint shader);
using QueryInt = void (*)(GLuint object, GLenum name, GLint* value);
using InfoLog = void (*)(GLuint object, GLsizei size, GLsizei* length, GLchar* text);
using Delete = void (*)(GLuint object);
using UniformLocation = GLint (*)(GLuint program, const GLchar* name);
using Uniform1i = void (*)(GLint location, GLint value);
using UniformFloats = void (*)(GLint location, GLsizei count, const GLfloat* values);
using ActiveTexture = void (*)(GLenum unit);

// One slot per call. Each slot is filled under the name of the 2.0 or the ARB table at the same
// position, except activeTexture, which is looked up separately.
struct ShaderCalls {
    CreateShader createShader;
    ShaderSource shaderSource;
    Compile compileShader;
    CreateProgram createProgram;
    Attach attach;
    Compile linkProgram;
    Compile useProgram;
    QueryInt shaderInt;
    QueryInt programInt;
    InfoLog shaderLog;
    InfoLog programLog;
    Delete deleteShader;
    Delete deleteProgram;
    UniformLocation uniformLocation;
    Uniform1i uniform1i;
    UniformFloats uniform[4];     // 1 to 4 components
    ActiveTexture activeTexture;  // OpenGL 1.3 or ARB_multitexture; null without either
};

// The fifteen single calls plus the four uniform-float variants. Both name tables must keep this
// order, which lookUpCalls indexes by position.
constexpr int kCallCount = 19;
const char* const kCoreNames[kCallCount] = {
    "glCreateShader",      "glShaderSource", "glCompileShader", "glCreateProgram",      "glAttachShader",
    "glLinkProgram",       "glUseProgram",   "glGetShaderiv",   "glGetProgramiv",       "glGetShaderInfoLog",
    "glGetProgramInfoLog", "glDeleteShader", "glDeleteProgram", "glGetUniformLocation", "glUniform1i",
    "glUniform1fv",        "glUniform2fv",   "glUniform3fv",    "glUniform4fv"};
// The ARB extensions have one parameter query, one info-log call and one delete call for shaders
// and programs alike, so those names repeat where the core table has two.
const char* const kArbNames[kCallCount] = {
    "glCreateShaderObjectARB",  "glShaderSourceARB",         "glCompileShaderARB",
    "glCreateProgramObjectARB", "glAttachObjectARB",         "glLinkProgramARB",
    "glUseProgramObjectARB",    "glGetObjectParameterivARB", "glGetObjectParameterivARB",
    "glGetInfoLogARB",          "glGetInfoLogARB",           "glDeleteObjectARB",
    "glDeleteObjectARB",        "glGetUniformLocationARB",   "glUniform1iARB",
    "glUniform1fvARB",          "glUniform2fvARB",           "glUniform3fvARB",
    "glUniform4fvARB"};

struct ShaderState {
    uint32_t context = 0;  // serial of the context `offered` was read in; 0 none
    // 1 once every call in this context was found, 0 otherwise.
    int offered = 0;
    bool arb = false;
    int environment = 1;  // ZELVOR_SHADERS, read with `offered`
    // -1 lets `environment` decide, 1 forces on, 0 forces off. It is kept across contexts.
    int allowed = -1;
    // Fragment uniform components reported by the context, clamped at 0.
    int capacity = 0;
    // Programs built in the current context and not yet released. It is set back to 0 when the
    // context changes.
    int live = 0;
    ShaderCalls calls = {};
};
ShaderState g;

bool switchedOffByEnvironment() {
    const char* value = getenv("ZELVOR_SHADERS");
    if (!value) return false;
    return strcmp(value, "0") == 0 || strcasecmp(value, "off") == 0 || strcasecmp(value, "no") == 0 ||
           strcasecmp(value, "false") == 0;
}

template <class T>
bool lookUp(GlFunctionLookup lookup, T* slot, const char* name) {
    *slot = reinterpret_cast<T>(lookup(name));
    return *slot != nullptr;
}

bool lookUpCalls(GlFunctionLookup lookup, const char* const names[kCallCount]) {
    ShaderCalls& c = g.calls;
    // Uses & instead of && so every slot is looked up even after a miss. A partly filled table is
    // then cleared below.
    bool all = lookUp(lookup, &c.createShader, names[0]) & lookUp(lookup, &c.shaderSource, names[1]) &
               lookUp(lookup, &c.compileShader, names[2]) & lookUp(lookup, &c.createProgram, names[3]) &
               lookUp(lookup, &c.attach, names[4]) & lookUp(lookup, &c.linkProgram, names[5]) &
               lookUp(lookup, &c.useProgram, names[6]) & lookUp(lookup, &c.shaderInt, names[7]) &
               lookUp(lookup, &c.programInt, names[8]) & lookUp(lookup, &c.shaderLog, names[9]) &
               lookUp(lookup, &c.programLog, names[10]) & lookUp(lookup, &c.deleteShader, names[11]) &
               lookUp(lookup, &c.deleteProgram, names[12]) & lookUp(lookup, &c.uniformLocation, names[13]) &
               lookUp(lookup, &c.uniform1i, names[14]);
    // The lookup is on the left of && so it runs even once `all` is false.
    for (int i = 0; i < 4; ++i) all = lookUp(lookup, &c.uniform[i], names[15 + i]) && all;
    // On any miss every slot goes back to null, so no call from a half-found table is ever made.
    if (!all) c = ShaderCalls();
    return all;
}

// Reads the current context's strings once per context.
bool offered() {
    uint32_t context = vertexDataContext();
    // The vertex-data serial starts at 1 and only grows, while this cache starts at 0, so the
    // first call after set-up, and the first after any context change, reads the strings again.
    if (g.context == context) return g.offered == 1;
    g.context = context;
    g.offered = 0;
    g.live = 0;  // the programs of the previous context are gone with it
    g.capacity = 0;
    g.calls = ShaderCalls();
    g.environment = switchedOffByEnvironment() ? 0 : 1;
    GlFunctionLookup lookup = glFunctionLookup();
    // With no lookup, which is the case after a context was destroyed, `offered` stays 0 until the
    // serial moves on.
    if (!lookup) return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!contextOffersShaders(version, extensions)) return false;
    // A context below 2.0 got past the check above only through the ARB extensions, so their names
    // are used.
    g.arb = !glVersionAtLeast(version, 2, 0);
    if (!lookUpCalls(lookup, g.arb ? kArbNames : kCoreNames)) return false;
    // Further texture units are a nicety of some programs: looked up on the side.
    if (!lookUp(lookup, &g.calls.activeTexture, "glActiveTexture"))
        lookUp(lookup, &g.calls.activeTexture, "glActiveTextureARB");
    GLint capacity = 0;
    // The ARB and core enums are asked for by the name that matches the calls in use.
    glGetIntegerv(g.arb ? GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB : GL_MAX_FRAGMENT_UNIFORM_COMPONENTS,
                  &capacity);
    g.capacity = capacity > 0 ? capacity : 0;
    g.offered = 1;
    return true;
}

bool current(const ShaderProgram* program) {
    // Beyond the program's own serial, this checks that the cached context is still the current
    // one, so a program is never used or deleted through a later context.
    return program && program->name && program->context == g.context && g.context == vertexDataContext();
}

// The shader's object, compiled; 0 with the driver's log on failure.
GLuint compileStage(GLenum type, const char* source, std::string* log) {
    // A 0 from createShader is taken as failure, and nothing else is called on it.
    GLuint shader = g.calls.createShader(type);
    if (!shader) return 0;
    g.calls.shaderSource(shader, 1, &source, nullptr);
    g.calls.compileShader(shader);
    GLint compiled = 0;
    g.calls.shaderInt(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    if (log) {
        // The size given to the driver is one less than the buffer, so the zero at the end always
        // survives and the copy into `log` stops there.
        std::vector<char> text(4096, '\0');
        g.calls.shaderLog(shader, GLsizei(text.size() - 1), nullptr, text.data());
        *log = text.data();
    }
    g.calls.deleteShader(shader);
    return 0;
}

}  // namespace

bool contextOffersShaders(const char* version, const char* extensions) {
    if (glVersionAtLeast(version, 2, 0)) return true;
    if (!glVersionAtLeast(version, 1, 0)) return false;
    return glHasExtension(extensions, "GL_ARB_shader_objects") &&
           glHasExtension(extensions, "GL_ARB_vertex_shader") &&
           glHasExtension(extensions, "GL_ARB_fragment_shader") &&
           glHasExtension(extensions, "GL_ARB_shading_language_100");
}

bool shadersUsable() {
    if (!offered()) return false;
    // An explicit setShadersAllowed wins. Otherwise the environment value read with this context
    // decides.
    return g.allowed >= 0 ? g.allowed == 1 : g.environment == 1;
}

// Any positive or other nonzero value becomes 1 and any negative value becomes -1. For example, 5
// turns shaders on.
void setShadersAllowed(int allowed) { g.allowed = allowed < 0 ? -1 : allowed ? 1 : 0; }

bool shadersThroughExtensions() { return offered() && g.arb; }

bool buildShaderProgram(ShaderProgram* program, const char* vertexSource, const char* fragmentSource,
                        std::string* log) {
    if (!program) return false;
    // Any earlier program in the record is released first, so a rebuild never loses track of it.
    releaseShaderProgram(program);
    if (!shadersUsable()) return false;
    GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, log);
    // Each step runs only if the one before produced an object, so a failed vertex stage leaves
    // the fragment stage and program uncreated and `log` holds the vertex stage's message.
    GLuint fragment = vertex ? compileStage(GL_FRAGMENT_SHADER, fragmentSource, log) : 0;
    GLuint name = fragment ? g.calls.createProgram() : 0;
    GLint linked = 0;
    if (name) {
        g.calls.attach(name, vertex);
        g.calls.attach(name, fragment);
        g.calls.linkProgram(name);
        g.calls.programInt(name, GL_LINK_STATUS, &linked);
        if (!linked && log) {
            std::vector<char> text(4096, '\0');
            g.calls.programLog(name, GLsizei(text.size() - 1), nullptr, text.data());
            *log = text.data();
        }
    }
    // The linked program keeps what it needs; the stages go with it.
    if (vertex) g.calls.deleteShader(vertex);
    if (fragment) g.calls.deleteShader(fragment);
    // `linked` is still 0 when any earlier step failed, so this one branch cleans up every
    // failure.
    if (!linked) {
        if (name) g.calls.deleteProgram(name);
        return false;
    }
    program->name = name;
    program->context = g.context;
    ++g.live;
    return true;
}

void releaseShaderProgram(ShaderProgram* program) {
    if (!program) return;
    // A program from an earlier context is not deleted, only forgotten, and it does not count in
    // `live`, which was already reset.
    if (current(program)) {
        g.calls.deleteProgram(program->name);
        --g.live;
    }
    *program = ShaderProgram();
}

bool shaderProgramCurrent(const ShaderProgram* program) { return current(program); }

void useShaderProgram(const ShaderProgram* program) {
    if (!offered()) return;
    // Binding 0 for a null or stale program returns drawing to fixed function.
    g.calls.useProgram(current(program) ? program->name : 0);
}

int shaderUniform(const ShaderProgram* program, const char* name) {
    if (!current(program)) return -1;
    return g.calls.uniformLocation(program->name, name);
}

void setUniformInt(int location, int value) {
    // Only the cached flag is checked, with no new look at the context, so a valid location must
    // come from shaderUniform in the current context.
    if (location < 0 || g.offered != 1) return;
    g.calls.uniform1i(location, value);
}

void setUniformFloats(int location, int components, int count, const float* values) {
    if (location < 0 || g.offered != 1 || components < 1 || components > 4 || count < 1) return;
    // The component count picks the variant. For example, 3 calls the glUniform3fv slot with
    // `count` vec3 values.
    g.calls.uniform[components - 1](location, count, values);
}

bool bindProgramTexture(int unit, uint32_t texture) {
    // Unit 0 is left to fixed-function drawing. The upper limit of 7 keeps GL_TEXTURE0 + unit
    // within the first eight units.
    if (unit < 1 || unit > 7 || !shadersUsable() || !g.calls.activeTexture) return false;
    g.calls.activeTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    // The active unit goes back to 0, so later texture calls elsewhere still reach unit 0.
    g.calls.activeTexture(GL_TEXTURE0);
    return true;
}

int fragmentUniformCapacity() { return offered() ? g.capacity : 0; }

int liveShaderPrograms() { return g.live; }

// Resets the switch to -1 and the cached serial to 0, so the next query looks the calls up again.
void shaderCallsSetup() { g = ShaderState(); }

void shaderCallsShutdown() { g = ShaderState(); }
