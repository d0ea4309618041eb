// Batched quads for the UI: what the GL pass uploads and draws, built on the CPU each frame.
#pragma once

#include "engine/core/math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace eng {
class Texture;
}

namespace eng::ui {

class GlyphAtlas;

struct UiVertex {
    vec2 position;  ///< screen points, origin bottom-left
    vec2 uv;
    Color color;
    vec2 local{0};  ///< pixels from the centre of a rounded rectangle, along its own axes
    vec3 shape{0};  ///< its half width, half height and corner radius in pixels; radius 0: square
};

/// A run of quads sharing one texture: a texture asset, a glyph atlas, or neither (plain colour).
struct UiBatch {
    Texture* texture = nullptr;
    GlyphAtlas* atlas = nullptr;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    /// Drawn without blending: a camera's picture under an opaque colour covers what lies behind
    /// it whatever alpha its pixels hold, and a software renderer pays for every blended pixel.
    bool opaque = false;
    /// Holds rounded rectangles: only these need the rounded-edge distance worked out per pixel.
    bool rounded = false;
};

class DrawList {
public:
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<UiBatch> batches;

    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
    /// Corners in order bottom-left, top-left, top-right, bottom-right.
    void addQuad(const std::array<vec2, 4>& corners, const std::array<vec2, 4>& uvs, const Color& color,
                 Texture* texture, GlyphAtlas* atlas);
    /// A quad cut to a rounded rectangle: `locals` are the corners' offsets from its centre.
    void addRoundedQuad(const std::array<vec2, 4>& corners, const std::array<vec2, 4>& uvs, const Color& color,
                        Texture* texture, const std::array<vec2, 4>& locals, const vec3& shape);
    size_t quadCount() const { return indices.size() / 6; }

private:
    void addQuad(const std::array<vec2, 4>& corners, const std::array<vec2, 4>& uvs, const Color& color,
                 Texture* texture, GlyphAtlas* atlas, bool opaque, bool rounded = false);
};

}  // namespace eng::ui
