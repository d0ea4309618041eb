/*
 * Records logged lines in memory for later search and, while echo is on, writes them to the opened
 * file or else stderr.
 */
#include "engine/core/log.h"

namespace eng {

Log& Log::get() {
    static Log log;
    return log;
}

// At 100000 lines the oldest 50000 go at once, leaving 50001 after the add.
void Log::line(std::string_view text) {
    // A long windowed session must not grow without bound: keep the newest lines.
    if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
    lines_.emplace_back(text);
    if (!echo_) return;
    std::FILE* out = file_ ? file_ : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (file_) std::fflush(file_);
}

void Log::warn(std::string_view text) { line("warning: " + std::string(text)); }
void Log::error(std::string_view text) { line("error: " + std::string(text)); }

bool Log::contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool Log::openFile(const std::string& path) {
    // Opened before the old file is closed, so a failure leaves the current sink in place.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    if (file_) std::fclose(file_);
    file_ = f;
    return true;
}

}  // namespace eng
