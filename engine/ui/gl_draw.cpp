// The GL pass: one small shader, one streamed vertex buffer, a draw per texture run.
// Runs only in windowed runs, after the 3D renderer, into whatever framebuffer is bound.
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/render.h"
#include "engine/ui/ui_system.h"

#include "engine/platform/gl_api.h"

#include <algorithm>
#include <string>
#include <vector>

namespace eng::ui {

namespace {

const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec3 aShape;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec3 vShape;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vShape = aShape;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The square programs' vertices: a quad has one colour (flat: nothing to interpolate) and lies
// flat on the screen.
const char* kSquareVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
SCREEN_SPACE out vec2 vUv;
flat out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec3 vShape;
uniform sampler2D uTex;
uniform float uCoverage;  // 1 for a glyph atlas: coverage in the red channel, white glyphs
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    fragColor = mix(t, vec4(1.0, 1.0, 1.0, t.r), uCoverage) * vColor;
    if (vShape.z > 0.0) {
        // Signed distance to the rounded rectangle, in pixels; a one-pixel soft edge.
        vec2 q = abs(vLocal) - vShape.xy + vShape.z;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
        fragColor.a *= clamp(0.5 - d, 0.0, 1.0);
    }
}
)";

// A camera's picture copied whole (an opaque batch: never rounded, never a glyph): the general
// shader's coverage mix and rounded-edge distance ran for each of its pixels, a good part of
// the rear-view inset's copy on a software renderer.
const char* kPictureFragment = R"(
SCREEN_SPACE in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uTex, vUv).rgb * vColor.rgb, 1.0);
}
)";

// The square batches take programs with only what they use: most of the game's panels are plain
// colour squares, and a software renderer ran the general shader's texture read, coverage mix
// and rounded-edge distance (both sides of its branch) for each of their pixels. Each gives what
// the general shader gives there: a white texel times the colour is the colour.
const char* kPlainFragment = R"(
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

const char* kTexturedFragment = R"(
SCREEN_SPACE in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = texture(uTex, vUv) * vColor;
}
)";

const char* kGlyphFragment = R"(
SCREEN_SPACE in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = vec4(1.0, 1.0, 1.0, texture(uTex, vUv).r) * vColor;
}
)";

}  // namespace

struct UiSystem::Gl {
    gl::Program program;
    /// A program for one kind of batch, with its screen-size location; id 0 if it failed to
    /// build, and the general program draws those batches.
    struct Kind {
        gl::Program program;
        GLint screen = -1;
        bool build(const char* fragment, const char* name) {
            if (!program.build(kSquareVertex, fragment, "", name)) return false;
            glUseProgram(program.id);
            if (GLint tex = program.loc("uTex"); tex >= 0) glUniform1i(tex, 0);
            screen = program.loc("uScreen");
            glUseProgram(0);
            return true;
        }
    };
    Kind picture;   ///< opaque batches
    Kind plain;     ///< square, untextured
    Kind textured;  ///< square, a texture asset
    Kind glyphs;    ///< square, a glyph atlas
    GLuint vao = 0, vbo = 0, ibo = 0, white = 0;
    GLint uScreen = -1, uTex = -1, uCoverage = -1;
    bool failed = false;

    bool init() {
        // The renderer's builder: one version line for GL and GLES, and nothing left behind when
        // a shader does not compile or the program does not link.
        if (!program.build(kVertex, kFragment, "", "ui")) return false;
        uScreen = program.loc("uScreen");
        uTex = program.loc("uTex");
        uCoverage = program.loc("uCoverage");
        picture.build(kPictureFragment, "ui picture");
        plain.build(kPlainFragment, "ui plain");
        textured.build(kTexturedFragment, "ui textured");
        glyphs.build(kGlyphFragment, "ui glyphs");

        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glEnableVertexAttribArray(3);
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, position));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, local));
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, shape));
        glBindVertexArray(0);

        const unsigned char px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return true;
    }

    GLuint textureId(Texture& t) {
        if (t.renderTarget) return t.glId ? t.glId : white;  // a camera's picture: the renderer owns it
        if (t.glId && !t.dirty) return t.glId;
        if (t.rgba.size() < size_t(t.width) * t.height * 4) return white;
        if (!t.glId) glGenTextures(1, &t.glId);
        glBindTexture(GL_TEXTURE_2D, t.glId);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        t.dirty = false;
        return t.glId;
    }

    GLuint atlasId(GlyphAtlas& a) {
        if (a.glId && !a.dirty) return a.glId;
        if (a.coverage.size() < size_t(a.width) * size_t(a.height)) return white;
        if (!a.glId) glGenTextures(1, &a.glId);
        glBindTexture(GL_TEXTURE_2D, a.glId);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // One byte a pixel, as baked: the shader reads it as alpha over white (colour comes from
        // the vertex). An RGBA copy held four times the memory in a software driver, one atlas
        // per face and size (WebGL 2 has no swizzle, so the shader does it).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width, a.height, 0, GL_RED, GL_UNSIGNED_BYTE, a.coverage.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        a.dirty = false;
        // The driver has its own copy now; an atlas never changes after it is baked (a face and
        // size dropped from the cache is baked afresh).
        std::vector<unsigned char>().swap(a.coverage);
        return a.glId;
    }

    static void upload(GLenum target, size_t& capacity, size_t bytes, const void* data) {
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        }
        if (bytes) glBufferSubData(target, 0, GLsizeiptr(bytes), data);
    }
    size_t vboBytes = 0, iboBytes = 0;

    void draw(const DrawList& list, const vec2& screen) {
        GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
                  blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, GLsizei(screen.x), GLsizei(screen.y));

        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao);
        // The buffers only grow: re-specifying them every frame made drivers without a real swap
        // (the offscreen route) keep every old copy.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        upload(GL_ARRAY_BUFFER, vboBytes, list.vertices.size() * sizeof(UiVertex), list.vertices.data());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        upload(GL_ELEMENT_ARRAY_BUFFER, iboBytes, list.indices.size() * sizeof(std::uint32_t), list.indices.data());
        float coverage = -1;
        GLuint current = 0;
        bool screenSet[5] = {};
        for (const UiBatch& b : list.batches) {
            GLuint tex = b.atlas ? atlasId(*b.atlas) : b.texture ? textureId(*b.texture) : white;
            glBindTexture(GL_TEXTURE_2D, tex);
            Kind* kinds[4] = {&picture, &plain, &textured, &glyphs};
            int k = b.opaque ? 0 : b.rounded ? -1 : b.atlas ? 3 : b.texture ? 2 : 1;
            if (k >= 0 && !kinds[k]->program.id) k = -1;
            GLuint id = k >= 0 ? kinds[k]->program.id : program.id;
            if (id != current) glUseProgram(current = id);
            if (!screenSet[k + 1]) {
                screenSet[k + 1] = true;
                glUniform2f(k >= 0 ? kinds[k]->screen : uScreen, screen.x, screen.y);
                if (k < 0) glUniform1i(uTex, 0);
            }
            if (float c = b.atlas ? 1.f : 0.f; k < 0 && c != coverage) glUniform1f(uCoverage, coverage = c);
            if (b.opaque) glDisable(GL_BLEND);
            glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                           (void*)(uintptr_t(b.firstIndex) * sizeof(std::uint32_t)));
            if (b.opaque) glEnable(GL_BLEND);
        }
        glBindVertexArray(0);
        glUseProgram(0);

        if (depth) glEnable(GL_DEPTH_TEST);
        if (cull) glEnable(GL_CULL_FACE);
        if (!blend) glDisable(GL_BLEND);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
};

// Here, where the GL state is a complete type.
UiSystem::UiSystem(bool windowed, std::string assetsDir)
    : windowed_(windowed), fonts_(std::make_unique<FontCache>(assetsDir + "/fonts")) {
    order = 200;
}

UiSystem::~UiSystem() = default;

void UiSystem::render(World& world) {
    if (!windowed_) return;
    if (auto* p = world.service<Platform>(); p && !p->windowed()) return;
    if (!gl_) {
        gl_ = std::make_unique<Gl>();
        if (!gl_->init()) gl_->failed = true;
        // A size first seen in a level (the driving panel's) would stall that frame.
        fonts_->setBakeInBackground(true);
    }
    if (gl_->failed) return;
    // A frame saved as a picture shows every text at its own size.
    if (auto* r = world.service<Renderer>(); r && r->screenshotPending()) fonts_->finishBakes();
    if (!fonts_->releasedTextures.empty()) {
        glDeleteTextures(GLsizei(fonts_->releasedTextures.size()), fonts_->releasedTextures.data());
        fonts_->releasedTextures.clear();
    }
    const DrawList& list = buildDrawList(world);
    if (list.indices.empty()) return;
    gl_->draw(list, screenSize(world));
}

}  // namespace eng::ui
