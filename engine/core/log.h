// The log: every line goes to a sink (stderr by default, or a file) and to an in-memory record
// that tests and the scenario runner read back. Lines carry no wall-clock time, so two headless
// runs with the same arguments print the same log.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Log {
public:
    /// The process-wide log. Everything runs on the main thread, so no lock.
    static Log& get();

    void line(std::string_view text);
    void warn(std::string_view text);   // prefixed "warning: "
    void error(std::string_view text);  // prefixed "error: "

    /// Lines kept in memory; past it the oldest half is dropped (the sink keeps everything).
    static constexpr size_t kMaxLines = 100000;
    /// Everything logged since the last clear() (the newest kMaxLines); tests read this back.
    const std::vector<std::string>& lines() const { return lines_; }
    /// True when a line logged so far contains `text`.
    bool contains(std::string_view text) const;
    void clear() { lines_.clear(); }

    /// Send lines to a file instead of stderr; returns false (and keeps stderr) if it can't open.
    bool openFile(const std::string& path);
    /// Tests silence the sink; the record is kept.
    void setEcho(bool echo) { echo_ = echo; }

private:
    std::vector<std::string> lines_;
    std::FILE* file_ = nullptr;
    bool echo_ = true;
};

inline void logLine(std::string_view text) { Log::get().line(text); }
inline void logWarn(std::string_view text) { Log::get().warn(text); }
inline void logError(std::string_view text) { Log::get().error(text); }

}  // namespace eng
