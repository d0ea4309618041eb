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
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test so files from an earlier run never leak in.
struct StoreFile : ::testing::Test {
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        dir = fs::path(::testing::TempDir()) /
              ("prefs_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "prefs.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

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
    p.setInt("i", -2147483647 - 1);
    p.setFloat("f", 0.1f);
    p.setString("s", std::string("two words\0and more", 18));
    EXPECT_EQ(p.getInt("i"), -2147483647 - 1);
    EXPECT_EQ(p.getFloat("f"), 0.1f);
    EXPECT_EQ(p.getString("s"), std::string("two words\0and more", 18));

    struct Case { const char* key; eng::Prefs::Type type; };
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
    EXPECT_EQ(p.getInt("k"), 0);
    EXPECT_EQ(p.getFloat("k"), 2.5f);
    p.deleteKey("k");
    EXPECT_FALSE(p.hasKey("k"));
    EXPECT_EQ(p.getFloat("k"), 0.f);
    p.deleteKey("never-there");
}

TEST(Prefs, KeysAreDataNotSql) {
    eng::Prefs p;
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
        p.setInt("gone", 1);
        p.deleteKey("gone");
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
        p->setInt("Coins", 1234);
        p->setString("Last", "written");
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    eng::Prefs p(path);
    EXPECT_EQ(p.getInt("Coins"), 1234);
    EXPECT_EQ(p.getString("Last"), "written");
}

void writeBytes(const std::string& f, const std::string& bytes) {
    std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
}

// Another program's SQLite file: valid, but its "prefs" table is not ours.
void writeForeignDatabase(const std::string& f) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, data BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(StoreFile, UnusableFilesAreMovedAsideAndReplaced) {
    struct Case { const char* what; std::function<void(const std::string&)> make; };
    const Case cases[] = {
        {"text", [](const std::string& f) { writeBytes(f, "this is not a database, just text\n"); }},
        {"binary noise", [](const std::string& f) { writeBytes(f, std::string(4096, '\x5a')); }},
        {"truncated header", [](const std::string& f) { writeBytes(f, std::string("SQLite format 3\0", 16) + "xx"); }},
        {"foreign table", writeForeignDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Log::get().clear();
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
        EXPECT_EQ(eng::Prefs(path).getInt("Coins"), 9);
    }
}

TEST_F(StoreFile, SecondDamagedFileKeepsTheFirstOneAside) {
    writeBytes(path, "first garbage, long enough to look like something");
    { eng::Prefs p(path); }
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    writeBytes(path, "second garbage");
    eng::Prefs p(path);
    EXPECT_TRUE(p.persistent());
    ASSERT_TRUE(fs::exists(path + ".corrupt-2"));
    std::ifstream first(path + ".corrupt-1");
    std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first garbage, long enough to look like something");
}

TEST_F(StoreFile, FolderGivenAsTheFileIsLeftAlone) {
    fs::create_directories(path);
    eng::Prefs p(path);
    EXPECT_FALSE(p.persistent());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
}

TEST_F(StoreFile, MissingFolderFallsBackToMemory) {
    eng::Prefs p((dir / "no" / "such" / "folder" / "prefs.db").string());
    EXPECT_FALSE(p.persistent());
    p.setInt("Coins", 3);
    EXPECT_EQ(p.getInt("Coins"), 3);
    EXPECT_TRUE(eng::Log::get().contains("in memory only"));
}

TEST(Prefs, DefaultPathFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string saved = oldXdg ? oldXdg : "";
    struct Case { const char* xdg; const char* home; std::string want; };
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
    if (oldXdg) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
