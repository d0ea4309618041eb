// The device: window size and full screen, quality level, opening an address, the app
// identifier, listing a folder and loading a local picture. One backend per platform
// (desktop SDL now); nothing outside engine/platform includes SDL.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace eng {

/// A decoded picture in memory: 8-bit RGBA rows, top row first. The renderer turns one into a
/// texture; the platform only reads files.
struct Image {
    std::string name;  ///< the file's stem
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool isValid() const { return width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4; }
};

/// The size check applied to decoded images too, so a tiny file cannot claim a huge picture.
inline constexpr int kMaxImageSide = 8192;

/// What a picture from outside the game may be. The checks read the header only, before any
/// pixel is decoded.
struct ImageRules {
    long maxBytes = 16 << 20;
    int maxSide = kMaxImageSide;
    /// Refuse every other format the decoder knows (PPM, HDR, PSD, GIF, ...).
    bool pngOrJpegOnly = false;
    /// Refuse 16-bit channels.
    bool eightBitOnly = false;
    /// Above zero: a larger picture is scaled down, keeping its shape, to fit this square.
    int fitSide = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    /// Request a window size; full screen on request. Headless: recorded only.
    virtual void setResolution(int width, int height, bool fullscreen);
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    bool fullscreen() const { return fullscreen_; }

    /// 0 "Fastest" to 5 "Fantastic"; the renderer reads it: the post effect from 2, sun shadows
    /// from 3 (1024 map), a 2048 map from 4, softer four-tap shadow edges at 5.
    /// Windowed runs start at `--set quality=N` if given.
    int qualityLevel() const { return quality_; }
    void setQualityLevel(int level);

    /// Opens http, https and store ("market:", "itms-apps:") addresses; anything else is refused
    /// with a log line. Returns whether it was handed to the system. Headless: logged only.
    virtual bool openURL(const std::string& url);
    std::string appIdentifier = "com.kerbwell.parking";

    /// Regular files in a folder, sorted; empty (no error) for a missing folder.
    std::vector<std::string> listFolder(const std::string& path) const;
    /// A local picture; none (and a log line) for a missing, oversized or non-image file.
    std::optional<Image> loadImage(const std::string& path, long maxBytes = 16 << 20) const;
    std::optional<Image> loadImage(const std::string& path, const ImageRules& rules) const;

    /// Addresses opened so far (tests read them back).
    std::vector<std::string> openedURLs;

    /// True for a backend with a real window and GL context (the renderer draws only then).
    virtual bool windowed() const { return false; }
    /// Whether an address passes the scheme check that openURL applies.
    static bool isAllowedURL(const std::string& url);

protected:
    int width_ = 1280, height_ = 720;
    bool fullscreen_ = false;
    int quality_ = 1;  // quick on a weak machine until the player picks more on the settings screen
};

/// Decodes a PNG / JPEG / BMP / TGA file into an RGBA image named after the file stem.
/// None (with the reason in `error`) for a missing, oversized or undecodable file.
std::optional<Image> loadImageFile(const std::string& path, long maxBytes = 16 << 20,
                                       std::string* error = nullptr);
std::optional<Image> loadImageFile(const std::string& path, const ImageRules& rules, std::string* error = nullptr);

}  // namespace eng
