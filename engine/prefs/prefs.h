// The saved progress store: 32-bit ints, 32-bit floats and texts by key, on SQLite.
// An absent key reads 0, 0.0 or empty; a read of the wrong type reads the absent value.
// Every write outside a Batch is its own committed transaction; a Batch groups writes into one.
// Keys are bound parameters, never pasted into SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace eng {

class Prefs {
public:
    /// Opens (or creates) the store at `path`; ":memory:" for tests. Only a file SQLite finds
    /// damaged (and that fails its quick check) or that is another program's database is moved
    /// aside for a fresh store. Any other failure (read-only file, full disk, held lock) keeps the
    /// file untouched and runs on in memory from what could be read; see saving().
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

    /// Groups every write made while it lives into one transaction: the outermost Batch commits
    /// once when it ends; a Batch left by an exception undoes the writes made inside it (and only
    /// those, when an outer Batch catches the exception and goes on). Reads see the writes at once.
    class Batch {
    public:
        explicit Batch(Prefs& prefs);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Prefs& prefs_;
        int exceptions_;
        std::size_t mark_;
    };

    /// How a key is stored; the scenario runner compares a value as its own type.
    enum class Type { None = -1, Int = 0, Float = 1, Text = 2 };
    Type typeOf(const std::string& key) const;
    /// Called with the key after every write or delete, in call order (tests check write order).
    void setWriteHook(std::function<void(const std::string& key)> hook) { hook_ = std::move(hook); }
    /// False when the file could not be opened at all and the store lives in memory only.
    bool persistent() const;
    /// False once progress is no longer reaching the file (it could not be opened or written);
    /// the game runs on from memory until the next launch.
    bool saving() const;
    /// Why saving() is false, in a few words; empty while saving.
    const std::string& notSavingReason() const;
    /// "progress is not being saved: <reason>", or empty while saving; the main menu shows it.
    std::string statusText() const;

    /// A commit returns once the operating system holds it (a killed game keeps it); the store's
    /// own thread then flushes it to the disk, so a power cut can lose the latest groups whole but
    /// never part of one. This waits until every commit so far is on the disk (and every
    /// checkpoint asked for so far is done).
    void waitUntilDurable();

    /// Moves committed writes from the journal into the file. Commits never do this themselves;
    /// a store on a file does it on its own thread and this returns at once, so no frame waits on
    /// it. The engine asks between scenes.
    void checkpoint();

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
