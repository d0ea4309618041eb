// Numbers from text (scenario lines, --set values, the command line): the whole text must be one
// finite number, with an optional leading '+' or '-' and no blanks around it. Anything else
// ("", "1x", "inf", "nan", " 2") is refused, so a bad argument gets a clear message instead of
// a silent 0 or an infinity. And back: the shortest text that reads back as the same value.
// Both give the same answers on every platform, with or without floating-point charconv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

bool parseNumber(std::string_view text, double& out);
bool parseNumber(std::string_view text, float& out);
/// A whole number that fits in 32 bits ("1.0" and "1e3" are refused).
bool parseInt(std::string_view text, std::int32_t& out);

/// The shortest text that reads back as the same value: 0.05, not 0.050000; 1e+20.
std::string shortestText(float v);
std::string shortestText(double v);

namespace detail {
// The forms used where the standard library has no floating-point charconv (the browser build's
// libc++); always built, so the desktop tests hold them to the standard library's answers.
std::string shortestPortable(float v);
std::string shortestPortable(double v);
bool parsePortable(std::string_view text, double& out);
}  // namespace detail

}  // namespace eng
