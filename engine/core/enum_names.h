// Scene-file names of an enum's values: ENG_ENUM_NAMES(Type, "First", "Second", ...) once, at the
// global scope of one source or header; scene files then write "Second" or 1.
#pragma once

#include <vector>

namespace eng {

template <class E>
struct EnumNames;  // specialise with ENG_ENUM_NAMES

#define ENG_ENUM_NAMES(E, ...)                                          \
    template <>                                                         \
    struct eng::EnumNames<E> {                                          \
        static const std::vector<const char*>& names() {                \
            static const std::vector<const char*> n{__VA_ARGS__};       \
            return n;                                                   \
        }                                                               \
    }

}  // namespace eng
