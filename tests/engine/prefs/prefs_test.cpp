/*
 * Exercises a key-value store kept in SQLite, first in memory, then on a file, then in processes
 * that die or cannot write. A store built without a path lives in memory; the file tests prove
 * persistence by letting one store go and opening another on the same path. Crashes, a dropped
 * user id and file size limits happen in forked children, so the test process is not harmed by
 * them. For the failure cases, a helper condenses what a store reads and reports into one line of
 * text, which a child sends back through a pipe, and every case must give the same line.
 */
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test so files from an earlier run never leak in.
struct StoreFile : ::testing::Test {
    void SetUp() override {
        eng::Log::get().setEcho(false);
        // Some tests look for a message in the log, so lines from earlier tests must be gone.
        eng::Log::get().clear();
        // The process id separates parallel runs and the test name separates tests within one. An
        // id can come round again, so leftovers are removed before the folder is made.
        dir = fs::path(::testing::TempDir()) /
              ("prefs_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Names a file that does not exist yet; each test decides whether the store creates it or
        // finds something already there.
        path = (dir / "prefs.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

// A stored 0 or "" reads the same as an absent key, so hasKey and typeOf are what tell the two
// apart.
TEST(Prefs, AbsentKeysReadTheirEmptyValue) {
    eng::Prefs p;
    EXPECT_EQ(p.getInt("Coins"), 0);
    EXPECT_EQ(p.getFloat("CarMinutes0"), 0.f);
    EXPECT_EQ(p.getString("Ticks"), "");
    EXPECT_FALSE(p.hasKey("Coins"));
    EXPECT_EQ(p.typeOf("Coins"), eng::Prefs::Type::None);
}

TEST(Prefs, EachTypeRoundTripsAndOtherTypesReadAbsent) {
    eng::Prefs p;
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, so
    // negating it as a literal would give a wider type.
    p.setInt("i", -2147483647 - 1);
    p.setFloat("f", 0.1f);
    // The length counts 9 letters and spaces, the zero byte and 8 more: 18. Without it the string
    // would end at the zero byte, and the test would not show that text may contain one.
    p.setString("s", std::string("two words\0and more", 18));
    EXPECT_EQ(p.getInt("i"), -2147483647 - 1);
    // Compared exactly on purpose: a store that rounded the value on its way in or out would fail.
    EXPECT_EQ(p.getFloat("f"), 0.1f);
    EXPECT_EQ(p.getString("s"), std::string("two words\0and more", 18));

    struct Case { const char* key; eng::Prefs::Type type; };
    // Reading a key as another type gives that type's empty value; nothing is converted, so the
    // float 0.1 is not offered as text.
    for (Case c : {Case{"i", eng::Prefs::Type::Int}, Case{"f", eng::Prefs::Type::Float},
                   Case{"s", eng::Prefs::Type::Text}}) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(p.hasKey(c.key));
        EXPECT_EQ(p.typeOf(c.key), c.type);
        if (c.type != eng::Prefs::Type::Int) { EXPECT_EQ(p.getInt(c.key), 0); }
        if (c.type != eng::Prefs::Type::Float) { EXPECT_EQ(p.getFloat(c.key), 0.f); }
        if (c.type != eng::Prefs::Type::Text) { EXPECT_EQ(p.getString(c.key), ""); }
    }
}

TEST(Prefs, WriteReplacesValueAndTypeAndDeleteRemoves) {
    eng::Prefs p;
    p.setInt("k", 3);
    p.setFloat("k", 2.5f);
    // A key holds one value of one type, so the float has replaced the int: getInt gives 0,
    // neither the old 3 nor a rounded 2.5.
    EXPECT_EQ(p.getInt("k"), 0);
    EXPECT_EQ(p.getFloat("k"), 2.5f);
    p.deleteKey("k");
    EXPECT_FALSE(p.hasKey("k"));
    EXPECT_EQ(p.getFloat("k"), 0.f);
    p.deleteKey("never-there");
}

TEST(Prefs, KeysAreDataNotSql) {
    eng::Prefs p;
    // Pasted into a statement as text, this key would close the quote and drop the table, and the
    // reads below would fail. The absent "x" shows that it was not cut at the quote either.
    const std::string evil = "x'); DROP TABLE prefs; --";
    p.setInt(evil, 7);
    p.setInt("Coins", 5);
    EXPECT_EQ(p.getInt(evil), 7);
    EXPECT_EQ(p.getInt("Coins"), 5);
    EXPECT_FALSE(p.hasKey("x"));
}

TEST(Prefs, WriteHookSeesEveryWriteInOrder) {
    eng::Prefs p;
    std::vector<std::string> seen;
    // The hook receives the key alone, and a delete counts as a write, which is why "a" is
    // expected twice.
    p.setWriteHook([&](const std::string& k) { seen.push_back(k); });
    p.setInt("a", 1);
    p.setFloat("b", 1);
    p.setString("c", "1");
    p.deleteKey("a");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST_F(StoreFile, ReopenedFileKeepsEveryWrite) {
    {
        eng::Prefs p(path);
        EXPECT_TRUE(p.persistent());
        p.setInt("Coins", 15000);
        p.setFloat("CarSeconds3", 12.75f);
        p.setString("Ticks", "638000000000000000");
        // Written and then deleted, so a reopened store that replayed just the first of the two
        // would bring the key back.
        p.setInt("gone", 1);
        p.deleteKey("gone");
        p.waitUntilDurable();  // the store's thread has flushed every commit so far
    }
    eng::Prefs p(path);
    EXPECT_EQ(p.getInt("Coins"), 15000);
    EXPECT_EQ(p.getFloat("CarSeconds3"), 12.75f);
    EXPECT_EQ(p.getString("Ticks"), "638000000000000000");
    EXPECT_FALSE(p.hasKey("gone"));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(StoreFile, WriteSurvivesSigkillRightAfterIt) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        eng::Log::get().setEcho(false);
        // Leaked on purpose: the process dies with the store open, as in a crash.
        auto* p = new eng::Prefs(path);
        // No waitUntilDurable follows, so each write must have reached the operating system by the
        // time the call returns. The system keeps what a killed process has written; this covers a
        // crash of the game, not a power cut.
        p->setInt("Coins", 1234);
        p->setString("Last", "written");
        // SIGKILL cannot be caught, so no destructor or exit handler gets to save anything. The
        // _exit after it keeps the child from ever running on into the parent's checks.
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    // The child must be gone before the file is opened again, so that its locks are released and
    // nothing more is written.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    eng::Prefs p(path);
    EXPECT_EQ(p.getInt("Coins"), 1234);
    EXPECT_EQ(p.getString("Last"), "written");
}

// Checkpoints run on the store's own thread while the game goes on writing: once done, the file
// alone (no journal beside it) holds every group, and a kill in the middle of it all loses
// nothing that was committed.
TEST_F(StoreFile, CheckpointsOffTheFrameMoveEveryGroupIntoTheFileAndLoseNone) {
    // Takes the main file without its journal, so opening the copy shows what the checkpoints
    // alone have moved.
    const std::string copy = (dir / "copy.db").string();
    {
        eng::Prefs p(path);
        for (int i = 0; i < 120; ++i) {
            p.setInt("k" + std::to_string(i), i);
            // Asks for a checkpoint at 0, 25, 50, 75 and 100 while the writes go on around it.
            if (i % 25 == 0) p.checkpoint();
        }
        // Covers k101 to k119, written after the last checkpoint in the loop. Copying before the
        // wait below could catch the file while those groups are still in the journal.
        p.checkpoint();
        p.waitUntilDurable();
        fs::copy_file(path, copy);
        p.setInt("after", 1);  // still takes writes once the journal was emptied into the file
        p.waitUntilDurable();
    }
    {
        eng::Prefs fileAlone(copy);
        EXPECT_EQ(fileAlone.getInt("k0"), 0);
        EXPECT_EQ(fileAlone.getInt("k119"), 119);
        EXPECT_FALSE(fileAlone.hasKey("after"));
    }
    {
        eng::Prefs reopened(path);
        EXPECT_EQ(reopened.getInt("k77"), 77);
        EXPECT_EQ(reopened.getInt("after"), 1);
    }

    // The earlier stores are closed by their scopes before this point; an open SQLite connection
    // must not be carried across a fork.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        eng::Log::get().setEcho(false);
        auto* p = new eng::Prefs(path);  // leaked: the process dies with the store open
        for (int i = 0; i < 60; ++i) {
            p->setInt("killed" + std::to_string(i), i);
            // Asking after every write keeps the store's thread busy, so the kill can land in the
            // middle of a checkpoint.
            p->checkpoint();
        }
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    eng::Prefs afterKill(path);
    // Starts at 1 because killed0 holds 0, which an absent key would read as too.
    for (int i = 1; i < 60; ++i) EXPECT_EQ(afterKill.getInt("killed" + std::to_string(i)), i) << i;
    EXPECT_EQ(afterKill.getInt("k119"), 119);
}

void writeBytes(const std::string& f, const std::string& bytes) {
    std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
}

// Another program's SQLite file: valid, but its "prefs" table is not ours.
void writeForeignDatabase(const std::string& f) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file. ASSERT_EQ returns from the function it stands in, which
    // is why this helper returns void.
    ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, data BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(StoreFile, UnusableFilesAreMovedAsideAndReplaced) {
    struct Case { const char* what; std::function<void(const std::string&)> make; };
    // The first three files are not databases at all; the third has SQLite's 16-byte opening mark,
    // zero byte included, and then breaks off. The last opens without error, so the store has to
    // notice that the columns are wrong.
    const Case cases[] = {
        {"text", [](const std::string& f) { writeBytes(f, "this is not a database, just text\n"); }},
        {"binary noise", [](const std::string& f) { writeBytes(f, std::string(4096, '\x5a')); }},
        {"truncated header", [](const std::string& f) { writeBytes(f, std::string("SQLite format 3\0", 16) + "xx"); }},
        {"foreign table", writeForeignDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Log::get().clear();
        // Empties the folder so that each row's file is moved to .corrupt-1; a leftover from the
        // row before would push the number up.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        c.make(path);
        {
            eng::Prefs p(path);
            EXPECT_TRUE(p.persistent());
            EXPECT_EQ(p.getInt("Coins"), 0);
            p.setInt("Coins", 9);
        }
        EXPECT_TRUE(fs::exists(path + ".corrupt-1"));
        EXPECT_TRUE(eng::Log::get().contains("moved it to"));
        // A second store reads the 9 back, so the replacement is a working file and not just
        // memory.
        EXPECT_EQ(eng::Prefs(path).getInt("Coins"), 9);
    }
}

TEST_F(StoreFile, SecondDamagedFileKeepsTheFirstOneAside) {
    writeBytes(path, "first garbage, long enough to look like something");
    { eng::Prefs p(path); }
    // These side files would belong to the replacement database, which the next write overwrites;
    // the second garbage has to stand alone. Removing a file that is not there does no harm.
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    writeBytes(path, "second garbage");
    eng::Prefs p(path);
    EXPECT_TRUE(p.persistent());
    ASSERT_TRUE(fs::exists(path + ".corrupt-2"));
    // The older file must keep its name and content, since a second rename to .corrupt-1 would
    // destroy the first set of data.
    std::ifstream first(path + ".corrupt-1");
    std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first garbage, long enough to look like something");
}

TEST_F(StoreFile, FolderGivenAsTheFileIsLeftAlone) {
    // A folder cannot be opened as a database, but it is not a damaged store either, so it must be
    // neither moved nor replaced.
    fs::create_directories(path);
    eng::Prefs p(path);
    EXPECT_FALSE(p.persistent());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
}

TEST_F(StoreFile, MissingFolderFallsBackToMemory) {
    // None of the folders in between exist, and the store does not create them; it warns and keeps
    // values for this run.
    eng::Prefs p((dir / "no" / "such" / "folder" / "prefs.db").string());
    EXPECT_FALSE(p.persistent());
    p.setInt("Coins", 3);
    EXPECT_EQ(p.getInt("Coins"), 3);
    EXPECT_TRUE(eng::Log::get().contains("in memory only"));
}

TEST(PrefsBatch, GroupsWritesNestsAndUndoesWhatAnExceptionLeft) {
    eng::Prefs p;
    p.setInt("Coins", 100);
    {
        eng::Prefs::Batch outer(p);
        p.setInt("Coins", p.getInt("Coins") - 40);
        EXPECT_EQ(p.getInt("Coins"), 60) << "reads inside a batch see its writes";
        try {
            // Leaving the try block by exception destroys this batch before the handler runs, and
            // its destructor undoes its own writes. The outer batch stays open with Coins at 60,
            // so the delete is taken back without losing the purchase before it.
            eng::Prefs::Batch inner(p);
            p.setInt("Rims", 3);
            p.deleteKey("Coins");
            throw std::runtime_error("purchase refused");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(p.getInt("Coins"), 60) << "the inner batch's delete is undone";
        EXPECT_FALSE(p.hasKey("Rims"));
        {
            eng::Prefs::Batch kept(p);
            p.setString("Ticks", "7");
        }
        p.setFloat("CarMinutes0", 2.f);
    }
    // The outer batch has ended normally, so its own writes and those of the batch that was kept
    // are all there.
    EXPECT_EQ(p.getInt("Coins"), 60);
    EXPECT_EQ(p.getString("Ticks"), "7");
    EXPECT_EQ(p.getFloat("CarMinutes0"), 2.f);

    try {
        eng::Prefs::Batch group(p);
        p.setInt("Coins", 0);
        // Both batches are destroyed by the exception, nested first and then group, so Coins goes
        // back to 60 and Car1 is never stored.
        eng::Prefs::Batch nested(p);
        p.setInt("Car1", 3);
        throw std::runtime_error("power cut");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(p.getInt("Coins"), 60);
    EXPECT_FALSE(p.hasKey("Car1"));
    // An undone batch is not a failed save, so the store still counts as saving and has nothing to
    // report.
    EXPECT_TRUE(p.saving());
    EXPECT_EQ(p.statusText(), "");
}

// Runs `body` in a child process and returns what it wrote to `out` (the child may die on purpose).
std::string inChild(const std::function<void(std::string& out)>& body, int* signal = nullptr) {
    // fds[0] is the reading end for the parent, fds[1] the writing end for the child.
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        eng::Log::get().setEcho(false);
        std::string out;
        body(out);
        // The text is sent once body has returned, so a child killed inside body gives an empty
        // string. _exit then leaves without running the exit handlers copied from the test
        // process.
        if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
        _exit(0);
    }
    // The parent has to give up its own writing end; while it stays open, read would never report
    // the end and the loop below would hang.
    close(fds[1]);
    std::string got;
    char buf[256];
    // Reading comes before waitpid, as a child blocked on a full pipe could not exit and both
    // would wait for each other.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return got;
}

TEST_F(StoreFile, BatchKilledBeforeItEndsLeavesNoneOfItsWrites) {
    { eng::Prefs(path).setInt("Coins", 100); }
    int sig = 0;
    inChild([&](std::string&) {
        auto* p = new eng::Prefs(path);  // leaked: the process dies with the store open
        // The kill comes while this batch is open, so its destructor does not run and the group is
        // never committed.
        eng::Prefs::Batch group(*p);
        p->setInt("Coins", 60);
        p->setInt("Car1", 3);
        kill(getpid(), SIGKILL);
    }, &sig);
    // Makes sure the child died inside the batch; had it returned normally, the checks below would
    // prove something else.
    EXPECT_EQ(sig, SIGKILL);
    eng::Prefs p(path);
    EXPECT_EQ(p.getInt("Coins"), 100);
    EXPECT_FALSE(p.hasKey("Car1"));
}

// What a store that cannot take writes reads and says, from inside the run that found it.
std::string runOnBrokenStore(eng::Prefs& p) {
    // Taken before any write, so it shows that a store which cannot save still reads what the file
    // held.
    std::string seen = "before ";
    seen += std::to_string(p.getInt("Coins"));
    {
        eng::Prefs::Batch group(p);
        p.setInt("Coins", p.getInt("Coins") + 100);
        p.setInt("CarLevelNum", 2);
    }
    // Written outside the batch, so both a group and a single write are tried on the failing
    // store.
    p.setInt("Loaded", 3);
    for (const char* key : {"Coins", "CarLevelNum", "Loaded"}) {
        seen += ' ';
        seen += std::to_string(p.getInt(key));
    }
    seen += ' ';
    // The first 29 characters are "progress is not being saved: "; the cause that follows differs
    // between failures and is cut off so that one expected text fits all.
    seen += p.saving() ? "saving" : p.statusText().substr(0, 29);
    return seen;
}
// Opens the store under the failing condition; the other overload takes one that was opened before
// the trouble began.
std::string runOnBrokenStore(const std::string& path) {
    eng::Prefs p(path);
    return runOnBrokenStore(p);
}

TEST_F(StoreFile, FailuresThatAreNotDamageKeepTheFileAndPlayOnFromMemory) {
    // The file starts with Coins at 500: the batch adds 100 for 600 and sets CarLevelNum to 2,
    // then Loaded becomes 3, all read back from memory.
    const std::string want = "before 500 600 2 3 progress is not being saved: ";
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> run;
    };
    const Case cases[] = {
        {"read-only file", [](const std::string& f) {
             chmod(f.c_str(), 0444);
             return inChild([&](std::string& out) {
                 // Root writes any file; a plain user is what the player runs as.
                 if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0) return;
                 out = runOnBrokenStore(f);
             });
         }},
        {"full disk at launch", [](const std::string& f) {
             return inChild([&](std::string& out) {
                 // Writing past the size limit raises SIGXFSZ, which kills a process by default;
                 // ignored, it turns into a failed write as on a full disk. The limit of 0 applies
                 // to files and not to pipes, so the child can still send its answer.
                 signal(SIGXFSZ, SIG_IGN);
                 rlimit limit{0, 0};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 out = runOnBrokenStore(f);
             });
         }},
        {"disk fills during the run", [](const std::string& f) {
             return inChild([&](std::string& out) {
                 signal(SIGXFSZ, SIG_IGN);
                 eng::Prefs p(f);  // opened while there was room
                 rlimit limit{0, 0};
                 // Set after the store is open, so the first failure comes from a write in mid-run
                 // and not from opening the file.
                 setrlimit(RLIMIT_FSIZE, &limit);
                 out = runOnBrokenStore(p);
             });
         }},
        {"write lock held by another process", [](const std::string& f) {
             sqlite3* other = nullptr;
             sqlite3_open(f.c_str(), &other);
             // BEGIN IMMEDIATE takes SQLite's write lock at once, and the open transaction holds
             // it for the whole run below. The store must treat this as a passing obstacle and not
             // as damage.
             sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES ('x', 0, 1)", nullptr, nullptr, nullptr);
             std::string seen = runOnBrokenStore(f);
             // Drops the inserted row along with the lock, so the file is back to what it was
             // before the checks.
             sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             return seen;
         }},
    };
    // Lets the child that gave up root still create files in the folder, leaving the read-only
    // file as the obstacle being tested.
    chmod(dir.c_str(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        { eng::Prefs(path).setInt("Coins", 500); }
        EXPECT_EQ(c.run(path), want);
        // Makes the file writable again, so the store opened below can save and must find the old
        // 500 rather than the 600 that was kept in memory.
        chmod(path.c_str(), 0644);
        EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
        eng::Prefs again(path);
        EXPECT_TRUE(again.saving());
        EXPECT_EQ(again.getInt("Coins"), 500) << "the file is as it was";
        EXPECT_FALSE(again.hasKey("CarLevelNum"));
    }
}

TEST(Prefs, DefaultPathFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    std::string saved = oldXdg ? oldXdg : "";
    struct Case { const char* xdg; const char* home; std::string want; };
    // An empty or relative XDG_DATA_HOME counts as not set, so the path falls back to .local/share
    // under HOME.
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/parking/prefs.db"},
        {"", "/home/me", "/home/me/.local/share/parking/prefs.db"},
        {"relative/dir", "/home/me", "/home/me/.local/share/parking/prefs.db"},
    };
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    for (const Case& c : cases) {
        setenv("XDG_DATA_HOME", c.xdg, 1);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(eng::Prefs::defaultPath(), c.want) << c.xdg;
    }
    // The old pointer is tested only for null, which separates a variable that was unset from one
    // that was empty; later tests then see the environment they started with.
    if (oldXdg) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
