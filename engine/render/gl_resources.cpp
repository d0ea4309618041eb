// GPU copies of meshes and textures, render targets, and the post effect's passes.
#include "engine/render/gl_renderer.h"

#include <algorithm>

namespace eng::gl {

Resources::~Resources() { forget(); }

// Deletes by the recorded names rather than through the meshes and textures, so none of those need
// still exist. The lists are emptied and white_ is zeroed, which makes a second call do nothing.
void Resources::forget() {
    if (!arrays_.empty()) glDeleteVertexArrays(GLsizei(arrays_.size()), arrays_.data());
    if (!buffers_.empty()) glDeleteBuffers(GLsizei(buffers_.size()), buffers_.data());
    if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    arrays_.clear();
    buffers_.clear();
    textures_.clear();
    // indexCount gives 0 for a mesh from here until bindMesh uploads it again.
    drawn_.clear();
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
}

// On true the mesh's vertex array is left bound; on false nothing was bound. The upload runs on
// first use or when the mesh is dirty.
bool Resources::bindMesh(Mesh& m) {
    if (m.indices.empty() || m.positions.empty()) return false;
    if (m.dirty || !m.vao) {
        if (!m.vao) {
            glGenVertexArrays(1, &m.vao);
            glGenBuffers(1, &m.vbo);
            glGenBuffers(1, &m.ibo);
            arrays_.push_back(m.vao);
            buffers_.push_back(m.vbo);
            buffers_.push_back(m.ibo);
        }
        // Interleaved position, normal, uv; missing normals or uvs read as zero.
        size_t n = m.positions.size();
        // Eight floats make a 32-byte vertex, with the normal at byte 12 and the uv at byte 24, so
        // vertex 2 starts at v[16]. The attribute pointers further down rely on this layout.
        std::vector<float> v(n * 8, 0.f);
        for (size_t i = 0; i < n; ++i) {
            float* o = &v[i * 8];
            o[0] = m.positions[i].x, o[1] = m.positions[i].y, o[2] = m.positions[i].z;
            if (i < m.normals.size()) o[3] = m.normals[i].x, o[4] = m.normals[i].y, o[5] = m.normals[i].z;
            if (i < m.uvs.size()) o[6] = m.uvs[i].x, o[7] = m.uvs[i].y;
        }
        std::vector<unsigned> idx;
        idx.reserve(m.indices.size());
        for (unsigned i : m.indices)
            if (i < n) idx.push_back(i);  // a bad index would read past the buffer
        // Bound before the buffers because it records the index buffer binding and the attribute
        // pointers.
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(unsigned)), idx.data(), GL_STATIC_DRAW);
        for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(GLuint(a));
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, (void*)0);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, (void*)12);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, (void*)24);
        // Attributes 3 to 6 carry the model matrix's columns and advance once per instance. They
        // get no pointer here, so one must be set before an instanced draw.
        for (int a = 3; a < 7; ++a) {
            glEnableVertexAttribArray(GLuint(a));
            glVertexAttribDivisor(GLuint(a), 1);
        }
        m.dirty = false;
        // Keep the drawn count with the GPU copy so a later edit of `indices` is harmless.
        drawn_[&m] = GLsizei(idx.size());
        return true;
    }
    glBindVertexArray(m.vao);
    return true;
}

// Counts what was uploaded after bad indices were dropped: 36 indices with 3 out of range give 33.
// A mesh that was never uploaded gives 0.
GLsizei Resources::indexCount(const Mesh& m) const {
    auto it = drawn_.find(&m);
    return it == drawn_.end() ? 0 : it->second;
}

GLuint Resources::texture(Texture* t) {
    // Tested before the pixel check, so a render target that has an id is never judged by, or
    // refilled from, its rgba data.
    if (t && t->renderTarget && t->glId) return t->glId;
    // The product is taken in size_t to avoid int overflow; 256 by 256 needs 262144 bytes, and a
    // shorter array would be read past its end.
    if (!t || !t->isValid() || t->rgba.size() < size_t(t->width) * size_t(t->height) * 4) {
        if (!white_) {
            const unsigned char px[4] = {255, 255, 255, 255};
            glGenTextures(1, &white_);
            glBindTexture(GL_TEXTURE_2D, white_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        return white_;
    }
    if (t->dirty || !t->glId) {
        if (!t->glId) {
            glGenTextures(1, &t->glId);
            textures_.push_back(t->glId);
        }
        glBindTexture(GL_TEXTURE_2D, t->glId);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        t->dirty = false;
    }
    return t->glId;
}

// Rebuilds only when the size changes, and looks at withDepth only then. A rebuild leaves the new
// framebuffer bound but an early return binds nothing, so callers bind fbo themselves.
void Target::ensure(int width, int height, bool withDepth) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (fbo && w == width && h == height) return;
    // destroy zeroes w and h, so the new size has to be stored after it.
    destroy();
    w = width;
    h = height;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists; the default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    if (withDepth) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
}

void Target::destroy() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = color = depth = 0;
    w = h = 0;
}

// The composite program comes last in the && chain, so its id being set means all three were
// built. failed_ is not reset by destroy, so a failed build is not tried again.
bool PostPass::ready() {
    if (!composite_.id && !failed_) {
        failed_ = !(bright_.build(kFullscreenVertex, kBrightFragment, "", "bloom bright pass") &&
                    blur_.build(kFullscreenVertex, kBlurFragment, "", "bloom blur") &&
                    composite_.build(kFullscreenVertex, kCompositeFragment, "", "post composite"));
        if (failed_) destroy();
    }
    return composite_.id != 0;
}

void PostPass::destroy() {
    bright_.destroy();
    blur_.destroy();
    composite_.destroy();
    sceneTarget.destroy();
    half_[0].destroy();
    half_[1].destroy();
}

// Needs ready() to have returned true. The result goes to the framebuffer and viewport the caller
// had set; depth test, blending and culling stay off afterwards. The vertex shader works from
// gl_VertexID alone, but a core context still needs a vertex array bound.
void PostPass::run(const Target& scene, const PostEffect& fx, GLuint emptyVao) {
    GLint outFbo = 0, outViewport[4];
    // Read first, because Target::ensure and the bloom passes change the binding.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outFbo);
    glGetIntegerv(GL_VIEWPORT, outViewport);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    glActiveTexture(GL_TEXTURE0);

    bool bloom = fx.bloom > 0.001f;
    if (bloom) {
        // Bright parts at quarter size, blurred across and down.
        int bw = std::max(scene.w / 4, 1), bh = std::max(scene.h / 4, 1);
        for (auto& t : half_) t.ensure(bw, bh, false);
        glViewport(0, 0, bw, bh);
        glBindFramebuffer(GL_FRAMEBUFFER, half_[0].fbo);
        glUseProgram(bright_.id);
        glUniform1i(bright_.loc("uSrc"), 0);
        glBindTexture(GL_TEXTURE_2D, scene.color);
        // An earlier composite may have left this texture on nearest filtering.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glUseProgram(blur_.id);
        glUniform1i(blur_.loc("uSrc"), 0);
        // Pass 0 blurs across from half_[0] into half_[1] and pass 1 blurs down from half_[1] into
        // half_[0]. The finished bloom is therefore in half_[0], and no pass reads the texture it
        // draws to.
        for (int pass = 0; pass < 2; ++pass) {
            glBindFramebuffer(GL_FRAMEBUFFER, half_[1 - pass].fbo);
            glBindTexture(GL_TEXTURE_2D, half_[pass].color);
            glUniform2f(blur_.loc("uStep"), pass == 0 ? 1.f / bw : 0.f, pass == 0 ? 0.f : 1.f / bh);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(outFbo));
    glViewport(outViewport[0], outViewport[1], outViewport[2], outViewport[3]);
    glUseProgram(composite_.id);
    glUniform1i(composite_.loc("uScene"), 0);
    glUniform1i(composite_.loc("uBloom"), 1);
    glUniform1f(composite_.loc("uBloomAmount"), bloom ? fx.bloom * 2.f : 0.f);
    glUniform1f(composite_.loc("uSaturation"), fx.saturation);
    glUniform1f(composite_.loc("uContrast"), fx.contrast);
    glUniform1f(composite_.loc("uVignette"), mathf::clamp01(fx.vignette));
    glBindTexture(GL_TEXTURE_2D, scene.color);
    // One texel per pixel: nearest is exact there and much cheaper on a software renderer; a
    // scene shaded smaller is stretched up here, bilinear as the plain stretch.
    GLint filter = scene.w == outViewport[2] && scene.h == outViewport[3] ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glActiveTexture(GL_TEXTURE1);
    // The second sampler needs a texture even without bloom; the scene fills in, and an amount of
    // zero cancels it.
    glBindTexture(GL_TEXTURE_2D, bloom ? half_[0].color : scene.color);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace eng::gl
