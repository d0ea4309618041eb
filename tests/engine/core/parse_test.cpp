/*
 * Checks turning text into numbers and numbers into text. The parsing tests run tables of accepted
 * and refused texts and also require that a refusal leaves the caller's variable untouched. The
 * portable fallbacks are held to the same results as the main functions, so output does not depend
 * on the platform's library.
 */
#include "engine/core/parse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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
        // No accepted text in the table means -7, so finding it afterwards proves that nothing was
        // written.
        double d = -7;
        float f = -7;
        EXPECT_EQ(eng::parseNumber(c.text, d), c.ok) << c.text;
        EXPECT_EQ(d, c.ok ? c.value : -7) << c.text << ": a refused text leaves the value alone";
        if (std::string(c.text) != "1e999") {
            EXPECT_EQ(eng::parseNumber(c.text, f), c.ok) << c.text;
            if (c.ok) { EXPECT_FLOAT_EQ(f, float(c.value)) << c.text; }
        }
        // The form for libraries without floating-point from_chars; the '+' is taken off before it.
        if (c.text[0] != '+') {
            double p = -7;
            EXPECT_EQ(eng::detail::parsePortable(c.text, p), c.ok) << c.text << " (portable)";
            if (c.ok) { EXPECT_EQ(p, c.value) << c.text << " (portable)"; }
        }
    }
    // A double could hold 1e39, but the largest float is about 3.4e38, so the range is checked
    // against the target type.
    float f = 0;
    EXPECT_FALSE(eng::parseNumber("1e39", f)) << "beyond a float";
}

// Both ends of the range are accepted and one past the top is refused rather than wrapped. Forms
// such as "1.0" and "1e3" are refused although their values are whole.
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

// Logs and scenario output must read the same on every platform: the portable shortest form
// gives exactly what the standard library's to_chars gives.
TEST(Parse, PortableShortestTextMatchesTheStandardLibrary) {
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 0.05, 0.1, 1.0 / 3, 100, 1e20, 1e-5, 0.0001,
                                  123456789, 1234567890123, 12.5, -273.15, 3.4e38, 1e-38, 5e-324,
                                  DBL_MAX, 9.81, 1e16, 1e15, 0.001, 1e21, 7e22};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> exp(-30, 30);
    // Scaling by a random power of ten spreads the values over some sixty orders of magnitude,
    // which a plain range would not.
    for (int i = 0; i < 400; ++i) values.push_back(mant(rng) * std::pow(10.0, exp(rng)));
    for (double d : values) {
        EXPECT_EQ(eng::detail::shortestPortable(d), eng::shortestText(d)) << d;
        float f = float(d);
        // Floats need their own comparison: 0.1f is shortest as "0.1", but the same value held as
        // a double needs many more digits.
        if (std::isfinite(f)) { EXPECT_EQ(eng::detail::shortestPortable(f), eng::shortestText(f)) << f; }
    }
}

}  // namespace
