// Routines: C++20 coroutines that wait and resume between frames.
//
//   eng::Routine Door::open() {
//       co_await eng::waitSeconds(0.5f);   // game time: frozen while the time scale is 0
//       co_await eng::nextFrame();
//       co_await eng::endOfFrame();
//       co_await otherRoutine();           // runs it and waits until it ends
//   }
//   startRoutine(open());
//
// A routine belongs to the component that started it and ends with it (destroyed, or its object
// deactivated). One begun from the component's start() (and the children it awaits) is its
// start-up and only pauses while the object is inactive: start() never runs twice, so a start-up
// cut short would never finish. Shown again, it carries on with what was left of its wait.
// The body runs at once up to its first wait. Waiting allocates nothing.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace eng::co {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace eng::co
#else
// The browser build's libc++ still keeps coroutines under std::experimental.
#include <experimental/coroutine>
namespace eng::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace eng::co
#endif
#include <cstdint>
#include <functional>
#include <utility>

namespace eng {

struct RoutineWait {
    enum class Kind : std::uint8_t { None, Seconds, RealSeconds, NextFrame, EndOfFrame, Until, Child };
    Kind kind = Kind::None;
    double amount = 0;             // Seconds / RealSeconds: how long, as asked
    double until = 0;              // ... and the clock reading at which to resume (set by the scheduler)
    std::int64_t frame = 0;        // NextFrame: resume in a frame after this one
    std::uint64_t child = 0;       // Child: resume when this routine has ended
    bool armed = false;            // the scheduler has turned amount into until / frame
    std::function<bool()> predicate;  // Until
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        bool failed = false;
        Routine get_return_object() {
            return Routine(co::coroutine_handle<promise_type>::from_promise(*this));
        }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = co::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    /// Hand the coroutine over to the scheduler.
    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return bool(h_); }

    /// `co_await child()` inside a routine: start the child and wait for its end.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        /// False when the child ended at once, so the parent goes straight on.
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

private:
    Handle h_;
};

/// Identifies a started routine, for stopRoutine(); 0 is "none".
using RoutineId = std::uint64_t;

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Wait this many seconds of scaled game time.
detail::WaitAwaiter waitSeconds(float seconds);
/// Wait this many seconds of unscaled time (runs through a pause).
detail::WaitAwaiter waitRealSeconds(float seconds);
/// Resume in the next frame, after its updates; runs through a pause.
detail::WaitAwaiter nextFrame();
/// Resume at the end of this frame, after rendering.
detail::WaitAwaiter endOfFrame();
/// Resume once the predicate holds (checked every frame after the updates).
detail::WaitAwaiter waitUntil(std::function<bool()> predicate);

}  // namespace eng
