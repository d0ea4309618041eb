#include "engine/core/parse.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace eng {

namespace {

// from_chars takes no '+'; a sign on its own or before another sign is still refused.
std::string_view withoutPlus(std::string_view t) {
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

template <class T>
bool parse(std::string_view text, T& out) {
    text = withoutPlus(text);
    if (text.empty()) return false;
    T v{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

bool parseNumber(std::string_view text, double& out) { return parse(text, out); }
bool parseNumber(std::string_view text, float& out) { return parse(text, out); }
bool parseInt(std::string_view text, std::int32_t& out) { return parse(text, out); }

}  // namespace eng
