// The device: window size and full screen, quality level, opening an address, the app
// identifier, listing a folder and loading a local picture. One backend per platform
// (desktop SDL now); nothing outside engine/platform includes SDL.
//
// The screen belongs to the player on a desktop: scenes may ask for a size (requestScreenSize),
// but the window the player opened or resized stands, and full screen is the player's own
// switch (setFullscreen). On a phone a scene's request sets the full-screen resolution.
// screenWidth / screenHeight are always the drawable size the renderer and the UI lay out in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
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
    /// Apply a size and full screen now, whoever asked (tests, a phone's scene set-up).
    /// Headless: recorded only.
    void setResolution(int width, int height, bool fullscreen);
    /// Drawable size in pixels, current at every frame.
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    bool fullscreen() const { return fullscreen_; }

    /// A scene's screen set-up (the menu's fixed size, the saved resolution at a level start).
    /// Phone: full screen at that size. Desktop: the window's size only, held within the display,
    /// and only when `source` asks for a size it did not ask for last time, so reloading a scene
    /// never undoes the player's window; once the player has sized the window (command line or
    /// by hand) a source's first request is only noted.
    void requestScreenSize(const std::string& source, int width, int height);
    /// The player's full-screen switch: the whole picture fills the display; off returns to the
    /// window as it was. Desktop only (a phone is always full screen).
    void setFullscreen(bool on);
    /// The window the player chose: sizes from the command line and resizes by hand.
    void notePlayerSized() { playerSized_ = true; }
    /// Windowed size (what full screen returns to).
    int windowWidth() const { return windowW_; }
    int windowHeight() const { return windowH_; }
    /// A phone keeps the documented screen set-up: fixed full-screen sizes and a 16:9 camera.
    bool phone = false;
    /// The display's usable size; windows are held within it. Headless: 1920 x 1080.
    virtual bool displaySize(int& width, int& height) const;

    /// 0 "Fastest" to 5 "Fantastic"; the renderer reads it: the post effect from 2, sun shadows
    /// from 3 (1024 map), a 2048 map from 4, softer four-tap shadow edges at 5. The scene is
    /// shaded at 0.6 of the window's width and height at 0, full size at 1 and 2, and 0.75, 0.8,
    /// 0.85 from 3 to 5 (the UI always at full size).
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
    /// Make the window match windowW_ / windowH_ and fullscreen_, then refresh width_ / height_.
    virtual void applyWindow();

    int width_ = 1280, height_ = 720;
    int windowW_ = 1280, windowH_ = 720;
    bool fullscreen_ = false;
    bool playerSized_ = false;
    std::map<std::string, std::pair<int, int>> requested_;  // last size each source asked for
    int quality_ = 1;  // quick on a weak machine until the player picks more on the settings screen
};

/// Decodes a PNG / JPEG / BMP / TGA file into an RGBA image named after the file stem.
/// None (with the reason in `error`) for a missing, oversized or undecodable file.
std::optional<Image> loadImageFile(const std::string& path, long maxBytes = 16 << 20,
                                       std::string* error = nullptr);
std::optional<Image> loadImageFile(const std::string& path, const ImageRules& rules, std::string* error = nullptr);

}  // namespace eng
