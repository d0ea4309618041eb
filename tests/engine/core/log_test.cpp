/*
 * Writes one line more than the record may hold, then checks that the oldest line went, the newest
 * stayed and the limit was kept.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

TEST(Log, KeepsTheNewestLinesWhenTheRecordIsFull) {
    auto& log = eng::Log::get();
    log.setEcho(false);
    log.clear();
    for (size_t i = 0; i <= eng::Log::kMaxLines; ++i) log.line("line " + std::to_string(i));
    EXPECT_LE(log.lines().size(), eng::Log::kMaxLines);
    EXPECT_EQ(log.lines().back(), "line " + std::to_string(eng::Log::kMaxLines));
    EXPECT_FALSE(log.contains("line 0\n"));
    EXPECT_NE(log.lines().front(), "line 0");
    log.clear();
}
