// The base platform: what every backend shares, and all a headless run needs.
#include "engine/platform/platform.h"

#include "engine/core/log.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace eng {

// Two sizes are kept: windowW_ and windowH_ are what a window returns to, width_ and height_ are
// what is drawn. Both are set here, and applyWindow then has the last word on the drawn one. On a
// desktop with the base displaySize, 800 x 600 in full screen keeps 800 x 600 for the window but
// reports 1920 x 1080.
void Platform::setResolution(int width, int height, bool fullscreen) {
    if (width <= 0 || height <= 0) {
        logWarn("platform: ignored the resolution " + std::to_string(width) + " x " +
                std::to_string(height));
        return;
    }
    windowW_ = width;
    windowH_ = height;
    fullscreen_ = fullscreen;
    // A phone draws at the full-screen resolution asked for; a desktop fills its display.
    width_ = width;
    height_ = height;
    applyWindow();
}

bool Platform::displaySize(int& width, int& height) const {
    width = 1920;
    height = 1080;
    return true;
}

void Platform::applyWindow() {
    int dw = 0, dh = 0;
    // A full-screen phone, or a display whose size is not known, matches neither branch, so width_
    // and height_ stay as the caller left them.
    if (fullscreen_ && !phone && displaySize(dw, dh)) {
        width_ = dw;
        height_ = dh;
    } else if (!fullscreen_) {
        width_ = windowW_;
        height_ = windowH_;
    }
}

void Platform::requestScreenSize(const std::string& source, int width, int height) {
    if (width <= 0 || height <= 0) {
        logWarn("platform: ignored the screen size " + std::to_string(width) + " x " + std::to_string(height) +
                " asked for by " + source);
        return;
    }
    if (phone) return setResolution(width, height, true);
    auto it = requested_.find(source);
    // Worked out before the map is written below, because that write would make each source look
    // known.
    bool first = it == requested_.end();
    if (!first && it->second == std::pair{width, height}) return;
    // Stores the size as asked, before it is shrunk to the display, so the same request next time
    // compares equal and leaves the window alone.
    requested_[source] = {width, height};
    if (first && playerSized_) return;
    // Held within the display, keeping the shape asked for.
    int dw = 0, dh = 0;
    if (displaySize(dw, dh) && dw > 0 && dh > 0 && (width > dw || height > dh)) {
        // The smaller ratio fits both sides: 1600 x 1200 on a 1920 x 1080 display gives min(1.2,
        // 0.9) = 0.9, so 1440 x 1080. Truncating keeps the result inside the display, and the
        // floor of 1 keeps a very thin shape from reaching zero.
        double s = std::min(double(dw) / width, double(dh) / height);
        width = std::max(1, int(width * s));
        height = std::max(1, int(height * s));
    }
    windowW_ = width;
    windowH_ = height;
    applyWindow();
}

void Platform::setFullscreen(bool on) {
    if (phone || on == fullscreen_) return;
    fullscreen_ = on;
    applyWindow();
}

void Platform::setQualityLevel(int level) { quality_ = std::clamp(level, 0, 5); }

namespace {
// Only s is lowered, so prefix must be given in lower case. The cast matters because tolower is
// undefined for negative char values.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[i]) != prefix[i]) return false;
    return true;
}
}  // namespace

bool Platform::isAllowedURL(const std::string& url) {
    // Control characters and spaces never belong in an address; a system opener could treat
    // them as separate arguments.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    for (const char* web : {"http://", "https://"})
        if (startsWithNoCase(url, web)) return url.size() > std::char_traits<char>::length(web);
    for (const char* store : {"market:", "itms-apps:"})
        if (startsWithNoCase(url, store)) return url.size() > std::char_traits<char>::length(store);
    return false;
}

bool Platform::openURL(const std::string& url) {
    if (!isAllowedURL(url)) {
        logWarn("platform: refused to open \"" + url + "\" (only http, https and store links)");
        return false;
    }
    openedURLs.push_back(url);
    logLine("platform: open " + url);
    return true;
}

std::vector<std::string> Platform::listFolder(const std::string& path) const {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return out;
    // The error-code overloads report failures without throwing; an error part-way ends the loop
    // and the names gathered so far are returned.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(it->path().filename().string());
    // Directory order is unspecified, so sorting makes the result repeatable. The comparison is by
    // character code, which puts "B" before "a".
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Image> Platform::loadImage(const std::string& path, long maxBytes) const {
    ImageRules rules;
    rules.maxBytes = maxBytes;
    return loadImage(path, rules);
}

std::optional<Image> Platform::loadImage(const std::string& path, const ImageRules& rules) const {
    std::string why;
    auto t = loadImageFile(path, rules, &why);
    if (!t) logWarn("platform: cannot load the image " + path + ": " + why);
    return t;
}

std::optional<Image> loadImageFile(const std::string& path, long maxBytes, std::string* error) {
    ImageRules rules;
    rules.maxBytes = maxBytes;
    return loadImageFile(path, rules, error);
}

// The checks run from cheap to costly: file size, bytes, signature, header, then pixels. Each one
// relies on those before it, so keep the order.
std::optional<Image> loadImageFile(const std::string& path, const ImageRules& rules, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Image> {
        if (error) *error = why;
        return std::nullopt;
    };
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail("no such file");
    auto size = fs::file_size(path, ec);
    if (ec) return fail("cannot read its size");
    // A limit of zero or less turns this check off. It comes before the buffer is allocated, so an
    // oversized file costs no memory.
    if (rules.maxBytes > 0 && (long long)size > rules.maxBytes)
        return fail("larger than " + std::to_string(rules.maxBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(size);
    if (size && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return fail("read failed");
    if (bytes.empty()) return fail("empty file");

    if (rules.pngOrJpegOnly) {
        static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        static const unsigned char kJpeg[] = {0xff, 0xd8, 0xff};
        auto startsWith = [&](const unsigned char* magic, size_t n) {
            return bytes.size() >= n && std::equal(magic, magic + n, bytes.begin());
        };
        if (!startsWith(kPng, sizeof kPng) && !startsWith(kJpeg, sizeof kJpeg)) return fail("not a PNG or JPEG picture");
    }
    int w = 0, h = 0, comp = 0;
    // Check the header first, so a hostile file cannot make us allocate a giant picture.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp))
        return fail("not an image");
    // Rules can tighten the limit but not raise it: 1024 stays 1024, while 20000 becomes 8192.
    const int maxSide = std::min(rules.maxSide, kMaxImageSide);
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide)
        return fail("picture of " + std::to_string(w) + " x " + std::to_string(h) + " is too large");
    if (rules.eightBitOnly && stbi_is_16_bit_from_memory(bytes.data(), int(bytes.size())))
        return fail("16 bits per channel");
    // The final 4 makes the decoder return four channels whatever the file holds; comp still
    // receives the file's own count.
    unsigned char* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    if (!px) return fail(stbi_failure_reason() ? stbi_failure_reason() : "decode failed");
    Image image;
    image.name = fs::path(path).stem().string();
    if (rules.fitSide > 0 && (w > rules.fitSide || h > rules.fitSide)) {
        // The longer side becomes fitSide: 4000 x 3000 with fitSide 1024 scales by 0.256 to 1024 x
        // 768. Adding 0.5 rounds to the nearest pixel.
        const double scale = double(rules.fitSide) / std::max(w, h);
        const int nw = std::max(1, int(w * scale + 0.5)), nh = std::max(1, int(h * scale + 0.5));
        image.rgba.resize(size_t(nw) * size_t(nh) * 4);
        // A stride of 0 means tightly packed rows, which matches how both buffers are laid out.
        stbir_resize_uint8(px, w, h, 0, image.rgba.data(), nw, nh, 0, 4);
        w = nw;
        h = nh;
    } else {
        image.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
    }
    // The pixels now live in image.rgba, and the decoder's buffer has to be released with its own
    // call.
    stbi_image_free(px);
    // w and h hold the scaled size if there was a resize, so they agree with the length of rgba,
    // as isValid requires.
    image.width = w;
    image.height = h;
    return image;
}

}  // namespace eng
