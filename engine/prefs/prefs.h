// The saved progress store: 32-bit ints, 32-bit floats and texts by key, on SQLite.
// An absent key reads 0, 0.0 or empty; a read of the wrong type reads the absent value.
// Every write is its own committed transaction; keys are bound parameters, never pasted into SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace eng {

class Prefs {
public:
    /// Opens (or creates) the store at `path`; ":memory:" for tests. A damaged file is moved
    /// aside with a log line and a fresh store starts.
    explicit Prefs(const std::string& path = ":memory:");
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    std::int32_t getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    std::string getString(const std::string& key) const;
    void setInt(const std::string& key, std::int32_t v);
    void setFloat(const std::string& key, float v);
    void setString(const std::string& key, const std::string& v);
    bool hasKey(const std::string& key) const;
    void deleteKey(const std::string& key);

    /// How a key is stored; the scenario runner compares a value as its own type.
    enum class Type { None = -1, Int = 0, Float = 1, Text = 2 };
    Type typeOf(const std::string& key) const;
    /// Called with the key after every write or delete, in call order (tests check write order).
    void setWriteHook(std::function<void(const std::string& key)> hook) { hook_ = std::move(hook); }
    /// False when the file could not be opened at all and the store lives in memory only.
    bool persistent() const;

    const std::string& path() const { return path_; }
    /// Default per-user location: $XDG_DATA_HOME/parking/prefs.db (or ~/.local/share/...).
    static std::string defaultPath();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::function<void(const std::string&)> hook_;
};

}  // namespace eng
