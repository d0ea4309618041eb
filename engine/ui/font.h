// Texts: DejaVu Sans (regular and bold) through stb_truetype, baked into a glyph atlas once per
// pixel size and kept, plus UTF-8 decoding and line layout.
//
// An atlas holds printable ASCII, Latin-1, Latin Extended-A and the common typographic marks
// (dashes, quotes, bullet, ellipsis, euro); any other character is drawn as '?'.
#pragma once

#include "engine/core/math.h"
#include "engine/ui/ui.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng::ui {

/// Code points of a UTF-8 text; a malformed sequence becomes U+FFFD (one per bad byte).
std::u32string decodeUtf8(std::string_view text);

/// One baked glyph: its box relative to the pen on the baseline (pixels, y up), atlas
/// coordinates (0 to 1, v down from the atlas top) and the pen advance.
struct Glyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
};

/// The glyphs of one face at one pixel height, and their coverage image.
class GlyphAtlas {
public:
    int pixelHeight = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> coverage;  ///< width * height, one byte per pixel; freed once uploaded
    float ascent = 0, descent = 0, lineGap = 0;  ///< pixels; descent is negative
    float lineHeight() const { return ascent - descent + lineGap; }
    /// The glyph of a code point, or the '?' glyph when the atlas lacks it.
    const Glyph& glyph(char32_t cp) const;
    bool has(char32_t cp) const;

    unsigned glId = 0;   ///< set by the GL pass
    bool dirty = true;   ///< coverage not uploaded yet
    std::int64_t lastUsed = 0;

private:
    friend class FontCache;
    struct Range {
        char32_t first;
        std::vector<Glyph> glyphs;
        std::vector<bool> present;
    };
    std::vector<Range> ranges_;
    Glyph fallback_;
};

/// A laid-out glyph quad in the text's local units (y up).
struct GlyphQuad {
    vec2 min, max;
    vec2 uvMin, uvMax;  ///< uvMin is the top-left texel corner
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    int lines = 0;
    float width = 0;  ///< widest line, local units
};

/// Lays `text` out in the rectangle [rectMin, rectMin + rectSize] (local units, y up), with
/// `unitsPerPixel` local units per atlas pixel.
TextLayout layoutText(const GlyphAtlas& atlas, const std::u32string& text, float unitsPerPixel,
                      const vec2& rectMin, const vec2& rectSize, TextAnchor alignment, bool wrap);

class FontCache {
public:
    /// Reads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `fontsDir`; a missing file is logged and
    /// its texts are not drawn.
    explicit FontCache(std::string fontsDir);
    ~FontCache();

    /// The atlas for a face and pixel height (4 to 128; larger texts scale the 128 atlas),
    /// baked on first use and then kept. Null when the face could not be read. Baking in the
    /// background, a size not baked yet comes back as the face's nearest baked size (its
    /// `pixelHeight` says which, so a text scales it) until the worker has it.
    GlyphAtlas* atlas(bool bold, int pixelHeight);
    /// Bakes new sizes on a worker thread once a face has one: a size costs the game's thread
    /// 5-20 ms on a slow machine, which a level's first frame would otherwise wait for. Off
    /// unless asked (tests and headless runs bake at once); builds without threads ignore it.
    void setBakeInBackground(bool on);
    /// Waits for the sizes asked of the worker and takes them in (a frame saved as a picture
    /// shows every text at its own size).
    void finishBakes();
    bool valid(bool bold) const;
    /// How many atlases have been baked so far (a frame that bakes none reuses the cache).
    int bakeCount() const { return bakes_; }
    static constexpr int kMaxPixelHeight = 128;
    /// Atlases kept at most; the least recently used goes first (its GL texture is handed back
    /// through `releasedTextures`).
    static constexpr size_t kMaxAtlases = 24;
    std::vector<unsigned> releasedTextures;
    std::int64_t frame = 0;

private:
    struct Face;
    using Key = std::pair<bool, int>;
    static std::unique_ptr<GlyphAtlas> bake(const Face& face, int pixelHeight);
    /// Keeps a baked atlas, letting the least recently used go when the cache is full.
    GlyphAtlas* keep(Key key, std::unique_ptr<GlyphAtlas> atlas);
    void takeFinished(bool wait);
    std::unique_ptr<Face> faces_[2];
    std::map<Key, std::unique_ptr<GlyphAtlas>> atlases_;
    int bakes_ = 0;
    [[maybe_unused]] std::int64_t takenAt_ = -1;  // the frame that last took in the worker's sizes (unused without threads)
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace eng::ui
