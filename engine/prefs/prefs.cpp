#include "engine/prefs/prefs.h"

#include "engine/core/log.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>

namespace eng {

namespace fs = std::filesystem;

namespace {

// Opening failed because the file is not a usable store of ours (as opposed to a busy lock or a
// folder we cannot write), so moving it aside and starting fresh is the right repair.
struct OpenResult {
    bool ok = false;
    bool damaged = false;
    std::string why;
};

bool exec(sqlite3* db, const char* sql, std::string& why) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool isLockError(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

struct Prefs::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;
    bool persistent = false;

    ~Impl() { close(); }

    void close() {
        for (sqlite3_stmt** s : {&get, &put, &has, &del}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    OpenResult open(const std::string& path) {
        OpenResult r;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            r.why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            // A file we cannot open at all is unusable as it stands; a missing folder is not a
            // damaged file.
            std::error_code ec;
            r.damaged = fs::is_regular_file(path, ec) && !isLockError(rc);
            close();
            return r;
        }
        sqlite3_extended_result_codes(db, 1);
        // Another copy of the game holding the file briefly should not look like damage.
        sqlite3_busy_timeout(db, 1000);

        auto fail = [&](const std::string& why) {
            r.why = why;
            int code = sqlite3_errcode(db);
            r.damaged = !isLockError(code);
            close();
            return r;
        };
        std::string why;
        // The first read of a garbage file fails here with "file is not a database".
        if (!exec(db, "PRAGMA journal_mode=WAL", why)) return fail(why);
        if (!exec(db, "PRAGMA synchronous=NORMAL", why)) return fail(why);
        {
            sqlite3_stmt* check = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
                return fail(sqlite3_errmsg(db));
            int step = sqlite3_step(check);
            std::string verdict;
            if (step == SQLITE_ROW && sqlite3_column_text(check, 0))
                verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            sqlite3_finalize(check);
            if (step != SQLITE_ROW) return fail(sqlite3_errmsg(db));
            if (verdict != "ok") {
                r.why = "integrity check: " + verdict;
                r.damaged = true;
                close();
                return r;
            }
        }
        if (!exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)", why))
            return fail(why);
        // Preparing against the table also proves an existing table has our columns.
        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&get, "SELECT type, value FROM prefs WHERE key = ?1"},
            {&put, "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
            {&has, "SELECT 1 FROM prefs WHERE key = ?1"},
            {&del, "DELETE FROM prefs WHERE key = ?1"},
        };
        for (auto& [stmt, sql] : statements)
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK)
                return fail(std::string("not a progress store (") + sqlite3_errmsg(db) + ")");
        r.ok = true;
        return r;
    }

    void bindKey(sqlite3_stmt* s, const std::string& key) const {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    }

    // Finds the row of `key`; on true the caller reads columns of `get` and then resets it.
    bool find(const std::string& key, Type want) const {
        bindKey(get, key);
        if (sqlite3_step(get) != SQLITE_ROW) {
            sqlite3_reset(get);
            return false;
        }
        if (sqlite3_column_int(get, 0) != int(want)) {
            sqlite3_reset(get);
            return false;
        }
        return true;
    }

    bool write(const std::string& key, Type type, const std::function<void(sqlite3_stmt*)>& bindValue) {
        bindKey(put, key);
        sqlite3_bind_int(put, 2, int(type));
        bindValue(put);
        int rc = sqlite3_step(put);
        sqlite3_reset(put);
        if (rc != SQLITE_DONE) {
            logError("progress store: could not save \"" + key + "\": " + sqlite3_errmsg(db));
            return false;
        }
        return true;
    }
};

static void moveAside(const std::string& path) {
    std::error_code ec;
    std::string target;
    for (int n = 1;; ++n) {
        target = path + ".corrupt-" + std::to_string(n);
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logError("progress store: could not move \"" + path + "\" aside: " + ec.message());
        return;
    }
    // The journal files belong to the damaged file; keep them beside it.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code e2;
        if (fs::exists(path + suffix, e2)) fs::rename(path + suffix, target + suffix, e2);
    }
    logLine("progress store: \"" + path + "\" was unreadable; moved it to \"" + target +
            "\" and started a fresh store");
}

Prefs::Prefs(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
    if (path.empty() || path == ":memory:") {
        OpenResult r = impl_->open(":memory:");
        if (!r.ok) logError("progress store: cannot open an in-memory store: " + r.why);
        return;
    }
    OpenResult r = impl_->open(path);
    std::error_code ec;
    // Only a file is ever moved: a folder given by mistake stays where it is.
    if (!r.ok && r.damaged && fs::is_regular_file(path, ec)) {
        logWarn("progress store: \"" + path + "\": " + r.why);
        moveAside(path);
        r = impl_->open(path);
    }
    if (r.ok) {
        impl_->persistent = true;
        return;
    }
    logError("progress store: cannot open \"" + path + "\" (" + r.why +
             "); progress is kept in memory only for this run");
    if (!impl_->open(":memory:").ok) logError("progress store: cannot open an in-memory store");
}

Prefs::~Prefs() = default;

bool Prefs::persistent() const { return impl_->persistent; }

std::int32_t Prefs::getInt(const std::string& key) const {
    if (!impl_->db || !impl_->find(key, Type::Int)) return 0;
    sqlite3_int64 v = sqlite3_column_int64(impl_->get, 1);
    sqlite3_reset(impl_->get);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return std::int32_t(v);
}

float Prefs::getFloat(const std::string& key) const {
    if (!impl_->db || !impl_->find(key, Type::Float)) return 0.f;
    double v = sqlite3_column_double(impl_->get, 1);
    sqlite3_reset(impl_->get);
    return float(v);
}

std::string Prefs::getString(const std::string& key) const {
    if (!impl_->db || !impl_->find(key, Type::Text)) return {};
    const unsigned char* text = sqlite3_column_text(impl_->get, 1);
    int bytes = sqlite3_column_bytes(impl_->get, 1);
    std::string v = text ? std::string(reinterpret_cast<const char*>(text), size_t(bytes)) : std::string();
    sqlite3_reset(impl_->get);
    return v;
}

void Prefs::setInt(const std::string& key, std::int32_t v) {
    if (impl_->db) impl_->write(key, Type::Int, [v](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, v); });
    if (hook_) hook_(key);
}

void Prefs::setFloat(const std::string& key, float v) {
    if (impl_->db) impl_->write(key, Type::Float, [v](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, double(v)); });
    if (hook_) hook_(key);
}

void Prefs::setString(const std::string& key, const std::string& v) {
    if (impl_->db)
        impl_->write(key, Type::Text, [&v](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
        });
    if (hook_) hook_(key);
}

bool Prefs::hasKey(const std::string& key) const {
    if (!impl_->db) return false;
    impl_->bindKey(impl_->has, key);
    bool found = sqlite3_step(impl_->has) == SQLITE_ROW;
    sqlite3_reset(impl_->has);
    return found;
}

Prefs::Type Prefs::typeOf(const std::string& key) const {
    if (!impl_->db) return Type::None;
    impl_->bindKey(impl_->get, key);
    Type t = Type::None;
    if (sqlite3_step(impl_->get) == SQLITE_ROW) {
        int v = sqlite3_column_int(impl_->get, 0);
        if (v >= 0 && v <= 2) t = Type(v);
    }
    sqlite3_reset(impl_->get);
    return t;
}

void Prefs::deleteKey(const std::string& key) {
    if (impl_->db) {
        impl_->bindKey(impl_->del, key);
        if (sqlite3_step(impl_->del) != SQLITE_DONE)
            logError("progress store: could not delete \"" + key + "\": " + sqlite3_errmsg(impl_->db));
        sqlite3_reset(impl_->del);
    }
    if (hook_) hook_(key);
}

std::string Prefs::defaultPath() {
    // XDG asks that a relative XDG_DATA_HOME be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg && fs::path(xdg).is_absolute()) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else return "prefs.db";
    return (base / "parking" / "prefs.db").string();
}

}  // namespace eng
