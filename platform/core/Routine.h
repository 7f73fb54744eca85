// C++20 routines driven by the main loop: wait for seconds, frames, a condition or an operation, then go on.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace eng {

class AsyncOperation;

/// What a suspended routine waits for; checked once a frame by the scheduler.
struct RoutineWait {
    enum class Kind { NextFrame, Seconds, RealSeconds, Condition, Nested } kind = Kind::NextFrame;
    double until = 0;                    // Seconds: game time; RealSeconds: unscaled time
    std::function<bool()> condition;     // Condition: resume when true
    std::coroutine_handle<> nested;      // Nested: resume when done
};

/// A routine: the return type of a coroutine started with Component::StartCoroutine or Routines::Start.
///
/// Inside, `co_await` any of: `NextFrame{}`, `WaitForSeconds{s}` (game time), `WaitForSecondsRealtime{s}`,
/// `WaitUntil{pred}`, `WaitFor{op}` (an AsyncOperation), or another Routine (runs it to completion).
class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        bool done = false;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { done = true; return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); done = true; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : mHandle(h) {}
    Routine(Routine&& o) noexcept : mHandle(std::exchange(o.mHandle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Destroy(); mHandle = std::exchange(o.mHandle, {}); }
        return *this;
    }
    ~Routine() { Destroy(); }
    Routine(const Routine&) = delete;

    Handle Release() { return std::exchange(mHandle, {}); }
    bool Valid() const { return static_cast<bool>(mHandle); }

    // Awaiting a routine from inside another runs it as a nested step.
    bool await_ready() const noexcept { return !mHandle || mHandle.promise().done; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> outer) {
        outer.promise().wait = RoutineWait{RoutineWait::Kind::Nested, 0, {}, mHandle};
    }
    void await_resume() {
        if (mHandle && mHandle.promise().error) std::rethrow_exception(mHandle.promise().error);
    }

private:
    void Destroy() { if (mHandle) { mHandle.destroy(); mHandle = {}; } }
    Handle mHandle;
};

/// Identifies a running routine; empty when the start failed.
struct RoutineHandle {
    std::shared_ptr<bool> alive;  // false once finished or stopped
    bool Running() const { return alive && *alive; }
};

namespace detail {
template <RoutineWait::Kind K>
struct SimpleAwait {
    RoutineWait w;
    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) { h.promise().wait = w; }
    void await_resume() const noexcept {}
};
double GameTimeNow();
double UnscaledTimeNow();
}  // namespace detail

struct NextFrame : detail::SimpleAwait<RoutineWait::Kind::NextFrame> {
    NextFrame() { w.kind = RoutineWait::Kind::NextFrame; }
};
struct WaitForSeconds : detail::SimpleAwait<RoutineWait::Kind::Seconds> {
    explicit WaitForSeconds(double s) { w.kind = RoutineWait::Kind::Seconds; w.until = detail::GameTimeNow() + s; }
};
struct WaitForSecondsRealtime : detail::SimpleAwait<RoutineWait::Kind::RealSeconds> {
    explicit WaitForSecondsRealtime(double s) {
        w.kind = RoutineWait::Kind::RealSeconds;
        w.until = detail::UnscaledTimeNow() + s;
    }
};
/// Resumes once `pred()` is true (checked each frame). GCC 12 destroys a temporary with a non-trivial
/// destructor twice when it stands inside a co_await expression, so a predicate that captures by copy
/// must be named first: `auto ready = [p] { ... }; co_await WaitUntil(ready);`, or the awaiter itself:
/// `WaitUntil done([p] { ... }); co_await done;`.
struct WaitUntil : detail::SimpleAwait<RoutineWait::Kind::Condition> {
    template <typename F>
    explicit WaitUntil(F&& pred) {
        w.kind = RoutineWait::Kind::Condition;
        w.condition = std::function<bool()>(pred);
    }
};
/// Waits until an asynchronous operation reports done.
struct WaitFor : detail::SimpleAwait<RoutineWait::Kind::Condition> {
    explicit WaitFor(std::shared_ptr<AsyncOperation> op);
};

/// Routines not owned by a component (owned by the engine; they run until done or stopped).
class Routines {
public:
    static RoutineHandle Start(Routine r);
    static void Stop(const RoutineHandle& h);
};

}  // namespace eng
