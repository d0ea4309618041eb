/*
 * Passes what a routine waits for to the scheduler that resumes it. Each wait helper fills a
 * RoutineWait, and co_await moves it into the suspended coroutine's promise. A child routine is
 * handed over through g_adoptChild instead, and the parent records its id.
 */
#include "engine/core/routine.h"

#include "engine/core/log.h"

#include <exception>

namespace eng {

namespace detail {
// The scheduler that is resuming a routine right now (set by World while it resumes one), so
// that `co_await child()` can hand the child over to it.
std::function<std::uint64_t(Routine::Handle)>* g_adoptChild = nullptr;
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    failed = true;
    try {
        // Rethrowing is how the current exception gets a type to catch; it is logged and goes no
        // further.
        throw;
    } catch (const std::exception& e) {
        logError(std::string("routine failed: ") + e.what());
    } catch (...) {
        logError("routine failed");
    }
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    if (!detail::g_adoptChild) {
        logError("a routine awaited another outside the scheduler");
        // The awaiter owns the released handle, so the frame must be destroyed here; returning
        // false lets the parent continue.
        child.destroy();
        return false;
    }
    std::uint64_t id = (*detail::g_adoptChild)(child);
    if (id == 0) return false;
    auto& w = parent.promise().wait;
    // Clears what the previous wait left, including `armed` and the deadline.
    w = RoutineWait{};
    w.kind = RoutineWait::Kind::Child;
    w.child = id;
    return true;
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }

static detail::WaitAwaiter make(RoutineWait::Kind k, double amount = 0) {
    RoutineWait w;
    w.kind = k;
    w.amount = amount;
    return detail::WaitAwaiter{std::move(w)};
}

detail::WaitAwaiter waitSeconds(float s) { return make(RoutineWait::Kind::Seconds, s); }
detail::WaitAwaiter waitRealSeconds(float s) { return make(RoutineWait::Kind::RealSeconds, s); }
detail::WaitAwaiter nextFrame() { return make(RoutineWait::Kind::NextFrame); }
detail::WaitAwaiter endOfFrame() { return make(RoutineWait::Kind::EndOfFrame); }
detail::WaitAwaiter waitUntil(std::function<bool()> predicate) {
    auto a = make(RoutineWait::Kind::Until);
    a.wait.predicate = std::move(predicate);
    return a;
}

}  // namespace eng
