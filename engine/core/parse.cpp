#include "engine/core/parse.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define ENG_FLOAT_CHARCONV 1
#endif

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
#ifndef ENG_FLOAT_CHARCONV
    if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (!detail::parsePortable(text, d) || !std::isfinite(T(d))) return false;
        out = T(d);
        return true;
    } else
#endif
    {
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(v)) return false;
        out = v;
        return true;
    }
}

}  // namespace

namespace detail {

// Standard libraries without floating-point to_chars / from_chars (the browser build's libc++)
// get the same answers: the shortest precision that reads back exactly, written as to_chars
// writes it.
template <class T>
std::string shortestPortableT(T v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    for (int p = 0; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p, double(v));
        if (T(std::strtod(buf, nullptr)) == v) break;
    }
    // buf is [-]d[.ddd]e(+|-)XX: build the plain and the exponent forms and keep the shorter,
    // the plain one on a tie, as to_chars does.
    std::string s = buf;
    auto e = s.find('e');
    bool neg = s[0] == '-';
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9') digits += s[i];
    int exp = std::atoi(s.c_str() + e + 1);
    std::string sci = (neg ? "-" : "") + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "");
    std::string expDigits = std::to_string(exp < 0 ? -exp : exp);
    sci += std::string("e") + (exp < 0 ? '-' : '+') + (expDigits.size() < 2 ? "0" : "") + expDigits;
    int pointAt = 1 + exp;  // digits before the decimal point in the plain form
    std::string plain;
    if (pointAt <= 0) plain = "0." + std::string(size_t(-pointAt), '0') + digits;
    else if (size_t(pointAt) >= digits.size()) {
        // A whole number in plain form is written with all its digits, as %.0f writes it.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", double(v < 0 ? -v : v));
        plain = whole;
    }
    else plain = digits.substr(0, size_t(pointAt)) + "." + digits.substr(size_t(pointAt));
    if (neg) plain = "-" + plain;
    return plain.size() <= sci.size() ? plain : sci;
}

std::string shortestPortable(float v) { return shortestPortableT(v); }
std::string shortestPortable(double v) { return shortestPortableT(v); }

bool parsePortable(std::string_view s, double& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return false;
    std::string text(s);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace detail

#ifdef ENG_FLOAT_CHARCONV
template <class T>
static std::string shortestStd(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string shortestText(float v) { return shortestStd(v); }
std::string shortestText(double v) { return shortestStd(v); }
#else
std::string shortestText(float v) { return detail::shortestPortable(v); }
std::string shortestText(double v) { return detail::shortestPortable(v); }
#endif

bool parseNumber(std::string_view text, double& out) { return parse(text, out); }
bool parseNumber(std::string_view text, float& out) { return parse(text, out); }
bool parseInt(std::string_view text, std::int32_t& out) { return parse(text, out); }

}  // namespace eng
