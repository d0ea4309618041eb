// Kills a child process right after each write of a group of store writes, one run per write,
// and checks that the store file then holds the state before the group or the state after it,
// never one in between.
#pragma once

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

/// Every row of a store file, read afresh (after a kill this also recovers its journal).
inline std::map<std::string, std::string> storeRows(const std::string& path) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                auto text = [&](int col) {
                    const unsigned char* t = sqlite3_column_text(s, col);
                    return std::string(t ? reinterpret_cast<const char*>(t) : "");
                };
                rows[text(0)] = text(1) + ":" + text(2);
            }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

/// What a child runs: open the store at `path` (inside whatever world the group needs), call
/// `arm` on it just before the group starts, then run the group.
using GroupRun = std::function<void(const std::string& path, const std::function<void(eng::Prefs&)>& arm)>;

/// Seeds a fresh store file with `seed`, then runs `run` in a child: killed as the group starts,
/// run to the end, and once per write of the group, killed right after that write. Returns the number of writes seen.
inline int expectAllOrNothingUnderKills(const std::string& path, const std::function<void(eng::Prefs&)>& seed,
                                        const GroupRun& run) {
    auto fresh = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        eng::Prefs p(path);
        seed(p);
    };
    // Runs the group in a child that dies by SIGKILL after write `killAt` (0: after the group,
    // -1: just before it, which gives the state the group starts from) and reports through the pipe how many writes it made.
    auto child = [&](int killAt) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            eng::Log::get().setEcho(false);
            int writes = 0;
            run(path, [&](eng::Prefs& p) {
                if (killAt < 0) kill(getpid(), SIGKILL);
                p.setWriteHook([&](const std::string&) {
                    ++writes;
                    if (writes == killAt) kill(getpid(), SIGKILL);
                });
            });
            if (write(fds[1], &writes, sizeof writes) < 0) _exit(3);
            kill(getpid(), SIGKILL);  // as a crash would: nothing is closed or flushed
            _exit(4);
        }
        close(fds[1]);
        int writes = -1;
        if (read(fds[0], &writes, sizeof writes) != sizeof writes) writes = -1;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own";
        return writes;
    };

    fresh();
    child(-1);
    const auto before = storeRows(path);
    fresh();
    const int writes = child(0);
    const auto after = storeRows(path);
    EXPECT_GT(writes, 0) << "the group wrote nothing";
    EXPECT_NE(before, after) << "the group left no trace";
    for (int k = 1; k <= writes; ++k) {
        SCOPED_TRACE("killed after write " + std::to_string(k) + " of " + std::to_string(writes));
        fresh();
        child(k);
        const auto rows = storeRows(path);
        EXPECT_TRUE(rows == before || rows == after) << "the store holds part of the group";
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return writes;
}

}  // namespace test_support
