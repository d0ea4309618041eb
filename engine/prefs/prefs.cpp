#include "engine/prefs/prefs.h"

#include "engine/core/log.h"

#include <sqlite3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

namespace fs = std::filesystem;

namespace {

#ifdef __EMSCRIPTEN__
// The browser keeps the file in memory and copies it to IndexedDB when the page asks: a single
// file with no shared-memory index is what that copy handles whole. There are no threads, so
// no Syncer either: the copy is what makes a group durable there.
const char* kJournalMode = "PRAGMA journal_mode=DELETE";
// Every committed group is copied to IndexedDB at once (the page coalesces them), so a tab
// closed right after a completion keeps it.
void copyToPage() {
    EM_ASM({ if (Module.parkingCommitted) Module.parkingCommitted(); });
}
#else
const char* kJournalMode = "PRAGMA journal_mode=WAL";
void copyToPage() {}
#endif

struct OpenResult {
    bool ok = false;
    // The file is not a usable store of ours (SQLite finds it damaged, or it is another
    // program's database), so moving it aside and starting fresh is the right repair. Anything
    // else (read-only, full disk, a held lock) keeps the file as it is.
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

bool quickCheckPasses(sqlite3* db) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0) &&
              std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    return ok;
}

// One row of the table, kept with its own SQLite type so a copy is exact.
struct Row {
    std::string key;
    int type = 0;
    sqlite3_value* value = nullptr;
    Row() = default;
    Row(Row&& o) noexcept : key(std::move(o.key)), type(o.type), value(std::exchange(o.value, nullptr)) {}
    Row(const Row&) = delete;
    ~Row() { sqlite3_value_free(value); }
};

// Whatever of the table can be read; an unreadable file gives what came before the failure.
std::vector<Row> readRows(sqlite3* db) {
    std::vector<Row> rows;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &s, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        Row r;
        const unsigned char* k = sqlite3_column_text(s, 0);
        r.key.assign(k ? reinterpret_cast<const char*>(k) : "", size_t(sqlite3_column_bytes(s, 0)));
        r.type = sqlite3_column_int(s, 1);
        r.value = sqlite3_value_dup(sqlite3_column_value(s, 2));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
}

std::vector<Row> readRowsOfFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    auto read = [](const std::string& name, int flags) {
        sqlite3* db = nullptr;
        std::vector<Row> rows;
        if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            rows = readRows(db);
        }
        sqlite3_close(db);
        return rows;
    };
    std::vector<Row> rows = read(path, SQLITE_OPEN_READONLY);
    if (!rows.empty()) return rows;
    // No room even for the shared-memory file: read the file as it lies, without locks. A closed
    // store has every commit in the file itself.
    char* uri = sqlite3_mprintf("file:%s?immutable=1", path.c_str());
    rows = read(uri ? uri : "", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    sqlite3_free(uri);
    return rows;
}

enum OpKind { kSetInt, kSetFloat, kSetText, kDelete };

// A write of the open batch, kept so the batch can be replayed into memory when the file fails
// under it, or replayed up to a nested batch that was undone.
struct Op {
    OpKind kind;
    std::string key;
    std::int32_t i = 0;
    double f = 0;
    std::string s;
};

// Makes committed groups durable off the main thread: a commit writes its pages into the
// journal (the operating system holds them, so a killed process loses nothing) and returns; this
// thread then flushes the journal to the disk. A power cut in between loses the latest groups
// whole, never part of one: the journal's checksums drop a torn group at the next open.
// Checkpoints (the journal's groups copied into the file, both synced) run here too, through a
// connection of this thread's own: they take milliseconds that no frame should wait for, and
// SQLite lets them run beside the game's commits.
class Syncer {
public:
    explicit Syncer(const std::string& dbPath) : db_(dbPath), wal_(dbPath + "-wal") {
        fs::path folder = fs::path(dbPath).parent_path();
        folder_ = folder.empty() ? "." : folder.string();
        thread_ = std::thread([this] { run(); });
    }
    ~Syncer() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    void committed() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++asked_;
        }
        wake_.notify_one();
    }
    void checkpoint() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++checkpointsAsked_;
        }
        wake_.notify_one();
    }
    void waitUntilDone() {
        std::unique_lock<std::mutex> lock(m_);
        const std::uint64_t target = asked_, checkpoints = checkpointsAsked_;
        done_cv_.wait(lock, [&] { return done_ >= target && checkpointsDone_ >= checkpoints; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || asked_ > done_ || checkpointsAsked_ > checkpointsDone_; });
            if (asked_ == done_ && checkpointsAsked_ == checkpointsDone_) break;  // stopping, nothing left
            const std::uint64_t target = asked_, checkpoints = checkpointsAsked_;
            const bool flushes = target > done_, copies = checkpoints > checkpointsDone_;
            lock.unlock();
            if (flushes) flush();
            if (copies) checkpointNow();
            lock.lock();
            done_ = target;
            checkpointsDone_ = checkpoints;
            done_cv_.notify_all();
        }
        lock.unlock();
        if (conn_) sqlite3_close(conn_);
        conn_ = nullptr;
    }
    void flush() {
        if (fd_ < 0) {
            // The journal appears with the first commit; its name must reach the disk as well.
            fd_ = ::open(wal_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) return;
            int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        ::fdatasync(fd_);
    }
    void checkpointNow() {
        if (!conn_) {
            // synchronous stays FULL on this connection: the journal is synced before its groups
            // are copied and the file after, so a power cut mid-copy leaves the journal to replay.
            if (sqlite3_open_v2(db_.c_str(), &conn_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                sqlite3_close(conn_);
                conn_ = nullptr;
                return;  // the game's own connection still holds everything; the next one tries again
            }
            sqlite3_busy_timeout(conn_, 1000);
            // A connection finds the file's journal only once it reads it.
            sqlite3_exec(conn_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        sqlite3_wal_checkpoint_v2(conn_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    std::string db_, wal_, folder_;
    int fd_ = -1;
    sqlite3* conn_ = nullptr;  // this thread's own, for checkpoints
    std::mutex m_;
    std::condition_variable wake_, done_cv_;
    std::uint64_t asked_ = 0, done_ = 0;
    std::uint64_t checkpointsAsked_ = 0, checkpointsDone_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

struct Prefs::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;
    bool persistent = false;
    bool saving = true;
    std::string reason;
    std::string path;
    int depth = 0;
    std::vector<Op> ops;
    std::unique_ptr<Syncer> syncer;  // while the file takes writes

    ~Impl() {
        syncer.reset();
        close();
    }

    void committed() {
        if (syncer && saving) syncer->committed();
        if (saving) copyToPage();
    }

    void close() {
        for (sqlite3_stmt** s : {&get, &put, &has, &del}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    bool prepare(std::string& why) {
        if (!exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)", why))
            return false;
        // Preparing against the table also proves an existing table has our columns.
        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&get, "SELECT type, value FROM prefs WHERE key = ?1"},
            {&put, "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
            {&has, "SELECT 1 FROM prefs WHERE key = ?1"},
            {&del, "DELETE FROM prefs WHERE key = ?1"},
        };
        for (auto& [stmt, sql] : statements)
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
                why = sqlite3_errmsg(db);
                return false;
            }
        return true;
    }

    OpenResult open(const std::string& file) {
        OpenResult r;
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // A file or folder we cannot open is not a damaged file.
            r.why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            return r;
        }
        sqlite3_extended_result_codes(db, 1);
        // Another copy of the game holding the file briefly should not stop saving.
        sqlite3_busy_timeout(db, 1000);

        auto fail = [&](const std::string& why) {
            r.why = why;
            int code = sqlite3_errcode(db) & 0xff;
            r.damaged = (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) && !quickCheckPasses(db);
            close();
            return r;
        };
        if (sqlite3_db_readonly(db, "main") == 1) {
            r.why = "the file is read-only";
            close();
            return r;
        }
        std::string why;
        // The first read of a garbage file fails here with "file is not a database".
        if (!exec(db, kJournalMode, why)) return fail(why);
        // Commits do not wait for the disk; the store's own thread flushes each one (Syncer).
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
        if (!prepare(why)) {
            // A table of that name with other columns: another program's database.
            r.damaged = (sqlite3_errcode(db) & 0xff) == SQLITE_ERROR;
            r.why = r.damaged ? "not a progress store (" + why + ")" : why;
            close();
            return r;
        }
        // Commits never checkpoint on their own: checkpoint() does it where no frame waits.
        sqlite3_wal_autocheckpoint(db, 0);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        r.ok = true;
        return r;
    }

    // A fresh in-memory store holding `rows`.
    bool openMemory(const std::vector<Row>& rows) {
        close();
        std::string why;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || !prepare(why)) {
            logError("progress store: cannot open an in-memory store: " + why);
            close();
            return false;
        }
        for (const Row& row : rows) {
            bindKey(put, row.key);
            sqlite3_bind_int(put, 2, row.type);
            sqlite3_bind_value(put, 3, row.value);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        return true;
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

    bool apply(const Op& op) {
        sqlite3_stmt* s = op.kind == kDelete ? del : put;
        bindKey(s, op.key);
        switch (op.kind) {
            case kSetInt: sqlite3_bind_int(s, 2, int(Type::Int)); sqlite3_bind_int(s, 3, op.i); break;
            case kSetFloat: sqlite3_bind_int(s, 2, int(Type::Float)); sqlite3_bind_double(s, 3, op.f); break;
            case kSetText:
                sqlite3_bind_int(s, 2, int(Type::Text));
                sqlite3_bind_text(s, 3, op.s.data(), int(op.s.size()), SQLITE_TRANSIENT);
                break;
            case kDelete: break;
        }
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

    bool execOrFailOver(const char* sql, bool openAfter) {
        std::string why;
        if (exec(db, sql, why)) return true;
        failOver(why, ops, openAfter);
        return false;
    }

    // The file stopped taking writes: carry on in memory from what it holds committed plus
    // `replay`, so the run plays on with every write it made, and say so once.
    void failOver(const std::string& why, const std::vector<Op>& replay, bool inTransaction) {
        if (!saving) {
            logError("progress store: an in-memory write failed: " + why);
            return;
        }
        logError("progress store: cannot write \"" + path + "\" (" + why +
                 "); progress is not being saved until that is fixed");
        if (!sqlite3_get_autocommit(db)) {
            std::string ignored;
            exec(db, "ROLLBACK", ignored);
        }
        std::vector<Row> rows = readRows(db);
        std::vector<Op> pending = replay;  // `replay` may be `ops`, which stays as it is
        syncer.reset();
        saving = false;
        reason = why;
        if (!openMemory(rows)) return;
        std::string ignored;
        if (inTransaction) exec(db, "BEGIN", ignored);
        for (const Op& op : pending) apply(op);
    }

    void write(Op op) {
        if (!db) return;
        if (depth > 0) ops.push_back(op);
        if (!apply(op)) {
            std::string why = sqlite3_errmsg(db);
            if (depth > 0) failOver(why, ops, true);
            else failOver(why, {op}, false);
        } else if (depth == 0) {
            committed();
        }
    }

    void begin() {
        if (!db) return;
        ops.clear();
        execOrFailOver(saving ? "BEGIN IMMEDIATE" : "BEGIN", true);
    }

    void commit() {
        if (!db) return;
        if (execOrFailOver("COMMIT", false)) committed();
        ops.clear();
    }

    void rollback() {
        if (!db) return;
        std::string ignored;
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK", ignored);
        ops.clear();
    }

    // Undoes the writes of a nested batch that an exception left: the group so far is replayed
    // without them.
    void rollbackTo(std::size_t mark) {
        if (!db) return;
        ops.resize(std::min(mark, ops.size()));
        std::string ignored;
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK", ignored);
        if (!execOrFailOver(saving ? "BEGIN IMMEDIATE" : "BEGIN", true)) return;
        for (const Op& op : ops)
            if (!apply(op)) {
                failOver(sqlite3_errmsg(db), ops, true);
                return;
            }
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
    impl_->path = path;
    if (path.empty() || path == ":memory:") {
        impl_->openMemory({});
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
#ifndef __EMSCRIPTEN__
        impl_->syncer = std::make_unique<Syncer>(path);
#endif
        return;
    }
    // Keep the file for the next launch and play this one from what it holds.
    logError("progress store: cannot open \"" + path + "\" (" + r.why +
             "); progress is kept in memory only for this run and is not being saved");
    impl_->saving = false;
    impl_->reason = r.why;
    impl_->openMemory(readRowsOfFile(path));
}

Prefs::~Prefs() = default;

bool Prefs::persistent() const { return impl_->persistent; }
bool Prefs::saving() const { return impl_->saving; }
const std::string& Prefs::notSavingReason() const { return impl_->reason; }
std::string Prefs::statusText() const {
    return impl_->saving ? std::string() : "progress is not being saved: " + impl_->reason;
}

void Prefs::waitUntilDurable() {
    if (impl_->syncer) impl_->syncer->waitUntilDone();
}

void Prefs::checkpoint() {
    if (!impl_->db || !impl_->saving) return;
    if (impl_->syncer) impl_->syncer->checkpoint();
    else if (impl_->depth == 0) sqlite3_wal_checkpoint_v2(impl_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

Prefs::Batch::Batch(Prefs& prefs)
    : prefs_(prefs), exceptions_(std::uncaught_exceptions()), mark_(prefs.impl_->ops.size()) {
    if (prefs_.impl_->depth++ == 0) {
        mark_ = 0;
        prefs_.impl_->begin();
    }
}

Prefs::Batch::~Batch() {
    Impl& impl = *prefs_.impl_;
    bool unwinding = std::uncaught_exceptions() > exceptions_;
    if (--impl.depth > 0) {
        if (unwinding) impl.rollbackTo(mark_);
        return;
    }
    if (unwinding) impl.rollback();
    else impl.commit();
}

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

void Prefs::setInt(const std::string& key, std::int32_t v) { impl_->write(Op{kSetInt, key, v, 0, {}}); if (hook_) hook_(key); }
void Prefs::setFloat(const std::string& key, float v) { impl_->write(Op{kSetFloat, key, 0, double(v), {}}); if (hook_) hook_(key); }
void Prefs::setString(const std::string& key, const std::string& v) { impl_->write(Op{kSetText, key, 0, 0, v}); if (hook_) hook_(key); }
void Prefs::deleteKey(const std::string& key) { impl_->write(Op{kDelete, key, 0, 0, {}}); if (hook_) hook_(key); }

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
