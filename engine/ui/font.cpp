/*
 * Turns UTF-8 text into positioned glyph quads. FontCache reads two faces, bakes a face at a pixel
 * size into a GlyphAtlas on request and keeps it; layoutText then reads glyph metrics from one
 * atlas to break and place lines. With a worker, atlas() queues a missing size and lends the
 * nearest one, and takeFinished() later moves the result into the cache. The worker's mutex guards
 * its queue and results, while the atlas map belongs to the calling thread. The caller has to
 * advance `frame`, since taking in results and eviction both go by it.
 */
#include "engine/ui/font.h"

#include "engine/core/log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

namespace eng::ui {

// ---- UTF-8 ----------------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 0xC3 starts two bytes. A continuation byte, 0x80 to
        // 0xBF, cannot start a character and gets 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static const char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
        // minFor holds the smallest value each length may carry, so C0 80 is refused. Only one
        // byte is skipped on failure, and the rest is read anew: E2 82 41 gives two U+FFFD and
        // then 'A'.
        if (!ok || cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// ---- atlas ----------------------------------------------------------------------------------

namespace {

// A run of code points to bake. The first entry of kRanges must stay the one at 0x20, because
// glyph() and bake() index it directly.
struct RangeDef {
    char32_t first;
    int count;
};
// Printable ASCII; Latin-1 and Latin Extended-A; dashes to ellipsis; euro; trade mark.
const RangeDef kRanges[] = {{0x20, 95}, {0xA0, 0x180 - 0xA0}, {0x2010, 0x18}, {0x20AC, 1}, {0x2122, 1}};

}  // namespace

bool GlyphAtlas::has(char32_t cp) const {
    for (auto& r : ranges_)
        if (cp >= r.first && cp < r.first + r.glyphs.size()) return r.present[cp - r.first];
    return false;
}

const Glyph& GlyphAtlas::glyph(char32_t cp) const {
    // Printable ASCII skips the search and the presence test: 'A' is entry 33. An atlas not baked
    // yet has no ranges and falls through to an empty glyph.
    if (cp >= 0x20 && cp < 0x7F && !ranges_.empty()) return ranges_[0].glyphs[cp - 0x20];
    for (auto& r : ranges_)
        if (cp >= r.first && cp < r.first + r.glyphs.size())
            return r.present[cp - r.first] ? r.glyphs[cp - r.first] : fallback_;
    return fallback_;
}

// stb_truetype keeps a pointer into `data` instead of copying it, so the bytes must stay unchanged
// in place as long as `info` is used.
struct FontCache::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
};

FontCache::FontCache(std::string fontsDir) {
    const char* files[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
    for (int i = 0; i < 2; ++i) {
        auto face = std::make_unique<Face>();
        std::string path = fontsDir + "/" + files[i];
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (in) {
            auto size = std::streamoff(in.tellg());
            if (size > 0 && size < (64 << 20)) {
                face->data.resize(size_t(size));
                in.seekg(0);
                if (!in.read(reinterpret_cast<char*>(face->data.data()), size)) face->data.clear();
            }
        }
        if (!face->data.empty() &&
            stbtt_InitFont(&face->info, face->data.data(), stbtt_GetFontOffsetForIndex(face->data.data(), 0)))
            face->ok = true;
        else
            logWarn("font " + path + " could not be read; its texts are not drawn");
        faces_[i] = std::move(face);
    }
}

// One thread baking the sizes asked of it in turn; the faces are only read once loaded, so it
// shares them with the game's thread.
struct FontCache::Worker {
#ifndef __EMSCRIPTEN__
    // Guards asked, baked, busy and stop. pending is touched only by the game's thread and needs
    // no lock.
    std::mutex m;
    std::condition_variable wake, done;
    std::deque<std::pair<Key, const Face*>> asked;
    std::vector<std::pair<Key, std::unique_ptr<GlyphAtlas>>> baked;
    std::vector<Key> pending;  ///< asked and not yet taken in
    bool busy = false, stop = false;
    std::thread thread{[this] { run(); }};

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(m);
            // Set under the lock, or the worker could test it, miss the wake and sleep on. A bake
            // in progress is finished before join returns; sizes still queued are dropped.
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }
    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            wake.wait(lock, [&] { return stop || !asked.empty(); });
            if (stop) return;
            auto [key, face] = asked.front();
            asked.pop_front();
            // Raised under the same lock as the pop, so a waiter cannot see an empty queue while
            // this size is still to come.
            busy = true;
            lock.unlock();
            auto atlas = FontCache::bake(*face, key.second);
            lock.lock();
            busy = false;
            baked.emplace_back(key, std::move(atlas));
            done.notify_all();
        }
    }
#endif
};

// Defined where Face and Worker are complete. worker_ is the last member and so goes first,
// joining its thread before the faces it reads are freed.
FontCache::~FontCache() = default;

bool FontCache::valid(bool bold) const { return faces_[bold ? 1 : 0]->ok; }

void FontCache::setBakeInBackground(bool on) {
#ifndef __EMSCRIPTEN__
    if (on && !worker_) worker_ = std::make_unique<Worker>();
    if (!on && worker_) {
        finishBakes();
        worker_.reset();
    }
#else
    (void)on;
#endif
}

void FontCache::finishBakes() { takeFinished(true); }

void FontCache::takeFinished(bool wait) {
#ifndef __EMSCRIPTEN__
    if (!worker_) return;
    std::vector<std::pair<Key, std::unique_ptr<GlyphAtlas>>> baked;
    {
        std::unique_lock<std::mutex> lock(worker_->m);
        if (wait) worker_->done.wait(lock, [&] { return worker_->asked.empty() && !worker_->busy; });
        baked.swap(worker_->baked);
    }
    for (auto& [key, atlas] : baked) {
        auto& pending = worker_->pending;
        pending.erase(std::remove(pending.begin(), pending.end(), key), pending.end());
        // Stamped at once: with lastUsed still 0 the new atlas would look the oldest, and the next
        // one kept could push it out.
        keep(key, std::move(atlas))->lastUsed = frame;
    }
#else
    (void)wait;
#endif
}

GlyphAtlas* FontCache::keep(Key key, std::unique_ptr<GlyphAtlas> atlas) {
    ++bakes_;
    // A linear search for the smallest lastUsed, done before inserting so the map holds at most
    // kMaxAtlases. Pointers to the evicted atlas die here; its GL name is only noted for release.
    if (atlases_.size() >= kMaxAtlases) {
        auto oldest = atlases_.begin();
        for (auto a = atlases_.begin(); a != atlases_.end(); ++a)
            if (a->second->lastUsed < oldest->second->lastUsed) oldest = a;
        if (oldest->second->glId) releasedTextures.push_back(oldest->second->glId);
        atlases_.erase(oldest);
    }
    return atlases_.insert_or_assign(key, std::move(atlas)).first->second.get();
}

GlyphAtlas* FontCache::atlas(bool bold, int pixelHeight) {
    Face& face = *faces_[bold ? 1 : 0];
    if (!face.ok) return nullptr;
    pixelHeight = std::clamp(pixelHeight, 4, kMaxPixelHeight);
    const Key key{bold, pixelHeight};
    auto it = atlases_.find(key);
#ifndef __EMSCRIPTEN__
    if (it == atlases_.end() && worker_) {
        // Finished sizes are taken in once a frame, at its first miss: within a frame every
        // text of a size gets the same atlas, however fast the worker is.
        if (takenAt_ != frame) {
            takenAt_ = frame;
            takeFinished(false);
            it = atlases_.find(key);
        }
        // The face's nearest size stands in while the worker bakes this one.
        GlyphAtlas* nearest = nullptr;
        // On a tie the smaller size wins, as the map is in ascending order: 20 asked with 18 and
        // 22 kept gives 18.
        for (auto& [k, a] : atlases_)
            if (k.first == bold && (!nearest || std::abs(k.second - pixelHeight) < std::abs(nearest->pixelHeight - pixelHeight)))
                nearest = a.get();
        if (it == atlases_.end() && nearest) {
            auto& pending = worker_->pending;
            // pending also covers sizes being baked or waiting to be taken in, so one size is not
            // queued again by each text and frame.
            if (std::find(pending.begin(), pending.end(), key) == pending.end()) {
                pending.push_back(key);
                {
                    std::lock_guard<std::mutex> lock(worker_->m);
                    worker_->asked.emplace_back(key, &face);
                }
                worker_->wake.notify_one();
            }
            nearest->lastUsed = frame;
            return nearest;
        }
    }
#endif
    GlyphAtlas* a = it != atlases_.end() ? it->second.get() : keep(key, bake(face, pixelHeight));
    a->lastUsed = frame;
    return a;
}

// Touches only the const face and its new atlas, which lets the worker call it without the lock.
std::unique_ptr<GlyphAtlas> FontCache::bake(const Face& face, int px) {
    auto atlas = std::make_unique<GlyphAtlas>();
    atlas->pixelHeight = px;
    float scale = stbtt_ScaleForMappingEmToPixels(&face.info, float(px));
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face.info, &asc, &desc, &gap);
    atlas->ascent = asc * scale;
    atlas->descent = desc * scale;
    atlas->lineGap = gap * scale;

    const int nRanges = int(std::size(kRanges));
    int glyphCount = 0;
    for (auto& r : kRanges) glyphCount += r.count;
    std::vector<stbtt_packedchar> packed(glyphCount);

    // Start from an estimate of the area the glyphs need and grow until they all fit.
    float estimate = glyphCount * (0.62f * px + 2) * (1.2f * px + 2) * 1.25f;
    // The shorter side doubles each time. The ranges hold 345 glyphs; at 16 pixels the estimate is
    // about 109,000, so 64x64 grows to 512x256, which is 131,072.
    int w = 64, h = 64;
    while (float(w) * h < estimate) (w <= h ? w : h) *= 2;
    for (;;) {
        atlas->coverage.assign(size_t(w) * h, 0);
        stbtt_pack_context pc;
        bool fitted = false;
        if (stbtt_PackBegin(&pc, atlas->coverage.data(), w, h, 0, 1, nullptr)) {
            stbtt_PackSetOversampling(&pc, 1, 1);
            std::vector<stbtt_pack_range> ranges(nRanges);
            int offset = 0;
            for (int i = 0; i < nRanges; ++i) {
                ranges[i] = stbtt_pack_range{};
                // STBTT_POINT_SIZE measures by the em, matching `scale`; a plain number would mean
                // ascent to descent and make the glyphs disagree with the line metrics.
                ranges[i].font_size = STBTT_POINT_SIZE(float(px));
                ranges[i].first_unicode_codepoint_in_range = int(kRanges[i].first);
                ranges[i].num_chars = kRanges[i].count;
                ranges[i].chardata_for_range = packed.data() + offset;
                offset += kRanges[i].count;
            }
            fitted = stbtt_PackFontRanges(&pc, face.data.data(), 0, ranges.data(), nRanges) != 0;
            stbtt_PackEnd(&pc);
        }
        if (fitted || w >= 4096) break;
        (w <= h ? w : h) *= 2;
    }
    atlas->width = w;
    atlas->height = h;

    int offset = 0;
    for (auto& rd : kRanges) {
        GlyphAtlas::Range r;
        r.first = rd.first;
        r.glyphs.resize(rd.count);
        r.present.resize(rd.count);
        for (int i = 0; i < rd.count; ++i) {
            const stbtt_packedchar& p = packed[offset + i];
            Glyph& g = r.glyphs[i];
            g.x0 = p.xoff;
            g.x1 = p.xoff2;
            // stb_truetype counts y downwards and the atlas upwards, so the two edges swap and
            // change sign: yoff -12 and yoff2 3 become y0 -3 and y1 12.
            g.y0 = -p.yoff2;
            g.y1 = -p.yoff;
            g.u0 = p.x0 / float(w);
            g.u1 = p.x1 / float(w);
            g.v0 = p.y0 / float(h);
            g.v1 = p.y1 / float(h);
            g.advance = p.xadvance;
            // A code point the font lacks is packed as its missing-glyph box; outside ASCII the
            // flag makes glyph() give '?' instead.
            r.present[i] = stbtt_FindGlyphIndex(&face.info, int(rd.first) + i) != 0;
        }
        offset += rd.count;
        atlas->ranges_.push_back(std::move(r));
    }
    atlas->fallback_ = atlas->ranges_[0].glyphs['?' - 0x20];
    return atlas;
}

// ---- layout ---------------------------------------------------------------------------------

TextLayout layoutText(const GlyphAtlas& atlas, const std::u32string& text, float k, const vec2& rectMin,
                      const vec2& rectSize, TextAnchor alignment, bool wrap) {
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    auto advance = [&](char32_t c) { return atlas.glyph(c == '\t' ? U' ' : c).advance * k; };
    const float maxWidth = rectSize.x;

    size_t begin = 0;
    float width = 0;
    size_t lastSpace = std::u32string::npos;  // index of the latest space on this line
    float widthAtSpace = 0;
    auto trimmedWidth = [&](size_t b, size_t e) {
        float wsum = 0;
        size_t last = e;
        while (last > b && (text[last - 1] == U' ' || text[last - 1] == U'\t')) --last;
        for (size_t i = b; i < last; ++i) wsum += advance(text[i]);
        return wsum;
    };
    // Runs one step past the end to close the last line, so empty text makes one line and "a\n"
    // makes two.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == U'\n') {
            lines.push_back({begin, i, trimmedWidth(begin, i)});
            begin = i + 1;
            width = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        char32_t c = text[i];
        if (c == U'\r') continue;
        float a = advance(c);
        bool space = c == U' ' || c == U'\t';
        // Blanks may hang over the edge without wrapping. i > begin keeps at least one character
        // on a line, however narrow the rectangle.
        if (wrap && !space && width + a > maxWidth && i > begin) {
            if (lastSpace != std::u32string::npos) {
                lines.push_back({begin, lastSpace, trimmedWidth(begin, lastSpace)});
                begin = lastSpace + 1;
                // What remains is the part of the word already passed. With 10 per character and
                // 45 wide, "ab cd" breaks at 'd': width 40 less 30 at the space leaves 10 for 'c'.
                width -= widthAtSpace;
            } else {
                lines.push_back({begin, i, width});
                begin = i;
                width = 0;
            }
            lastSpace = std::u32string::npos;
        }
        if (space) {
            lastSpace = i;
            widthAtSpace = width + a;
        }
        width += a;
    }

    TextLayout out;
    out.lines = int(lines.size());
    const float lineH = atlas.lineHeight() * k;
    const float total = lineH * lines.size();
    // The anchor counts row by row from the top left: 5 is column 2, row 1, the middle right.
    int col = int(alignment) % 3, row = int(alignment) / 3;
    // For a rectangle from y 0 to 100 and 40 of lines, top is 100, 70 or 40.
    float top = row == 0   ? rectMin.y + rectSize.y
                : row == 1 ? rectMin.y + rectSize.y * 0.5f + total * 0.5f
                           : rectMin.y + total;
    float baseline = top - atlas.ascent * k;
    for (auto& ln : lines) {
        out.width = std::max(out.width, ln.width);
        float x = col == 0 ? rectMin.x : col == 1 ? rectMin.x + (rectSize.x - ln.width) * 0.5f
                                                  : rectMin.x + rectSize.x - ln.width;
        for (size_t i = ln.begin; i < ln.end; ++i) {
            char32_t c = text[i];
            if (c == U'\r') continue;
            const Glyph& g = atlas.glyph(c == U'\t' ? U' ' : c);
            if (g.x1 > g.x0 && g.y1 > g.y0)
                out.quads.push_back(GlyphQuad{vec2(x + g.x0 * k, baseline + g.y0 * k),
                                              vec2(x + g.x1 * k, baseline + g.y1 * k), vec2(g.u0, g.v0),
                                              vec2(g.u1, g.v1)});
            x += g.advance * k;
        }
        baseline -= lineH;
    }
    return out;
}

}  // namespace eng::ui
