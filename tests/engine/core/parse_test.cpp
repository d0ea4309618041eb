#include "engine/core/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Parse, NumbersTakeTheWholeTextAndOnlyFiniteValues) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"0", true, 0},        {"1.5", true, 1.5},     {"-2", true, -2},     {"+3", true, 3},
        {"1e3", true, 1000},   {".5", true, 0.5},      {"", false, 0},       {"+", false, 0},
        {"-", false, 0},       {"+-1", false, 0},      {"1x", false, 0},     {" 1", false, 0},
        {"1 ", false, 0},      {"inf", false, 0},      {"nan", false, 0},    {"1e999", false, 0},
        {"0x10", false, 0},    {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        double d = -7;
        float f = -7;
        EXPECT_EQ(eng::parseNumber(c.text, d), c.ok) << c.text;
        EXPECT_EQ(d, c.ok ? c.value : -7) << c.text << ": a refused text leaves the value alone";
        if (std::string(c.text) != "1e999") {
            EXPECT_EQ(eng::parseNumber(c.text, f), c.ok) << c.text;
            if (c.ok) { EXPECT_FLOAT_EQ(f, float(c.value)) << c.text; }
        }
    }
    float f = 0;
    EXPECT_FALSE(eng::parseNumber("1e39", f)) << "beyond a float";
}

TEST(Parse, IntsAreWholeAnd32Bit) {
    struct Case { const char* text; bool ok; std::int32_t value; };
    const Case cases[] = {
        {"0", true, 0},      {"42", true, 42},      {"-5", true, -5},    {"+7", true, 7},
        {"2147483647", true, 2147483647},           {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},                   {"1.0", false, 0},   {"1e3", false, 0},
        {"", false, 0},      {"12a", false, 0},     {" 1", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t v = -7;
        EXPECT_EQ(eng::parseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
}

}  // namespace
