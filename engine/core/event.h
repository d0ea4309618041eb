// Operations called by name with one argument, and the events (button and toggle bindings plus
// run-time listeners) that call them. The registry (type_registry.h) fills in OpInfo.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace eng {

class GameObject;

/// The argument of an operation: none, int, float, text, bool or object.
using OpArg = std::variant<std::monostate, int, float, std::string, bool, Ref<GameObject>>;
enum class ArgKind { None, Int, Float, Text, Bool, Object };
const char* argKindName(ArgKind k);

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

/// One button or toggle binding: call `op` of the component `target` with a fixed argument,
/// or, when `dynamic`, with the value the event carries (a toggle's new state).
struct Binding {
    Ref<Component> target;
    const OpInfo* op = nullptr;
    OpArg arg;
    bool dynamic = false;
};

/// A designer-wired event plus listeners added at run time (each added listener runs, so a
/// listener added twice runs twice).
class Event {
public:
    std::vector<Binding> bindings;
    void addListener(std::function<void(const OpArg&)> f) { listeners_.push_back(std::move(f)); }
    void addListener(std::function<void()> f) {
        listeners_.push_back([f = std::move(f)](const OpArg&) { f(); });
    }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    /// Bindings first, then listeners, in the order they were added.
    void invoke(const OpArg& value = {}) const;

private:
    std::vector<std::function<void(const OpArg&)>> listeners_;
};

}  // namespace eng
