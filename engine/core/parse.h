// Numbers from text (scenario lines, --set values, the command line): the whole text must be one
// finite number, with an optional leading '+' or '-' and no blanks around it. Anything else
// ("", "1x", "inf", "nan", " 2") is refused, so a bad argument gets a clear message instead of
// a silent 0 or an infinity.
#pragma once

#include <cstdint>
#include <string_view>

namespace eng {

bool parseNumber(std::string_view text, double& out);
bool parseNumber(std::string_view text, float& out);
/// A whole number that fits in 32 bits ("1.0" and "1e3" are refused).
bool parseInt(std::string_view text, std::int32_t& out);

}  // namespace eng
