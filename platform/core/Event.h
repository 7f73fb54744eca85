// A callback list used as a public event field: subscribe appends, raise calls every callback in order.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

/// Raising iterates over a copy, so a handler may subscribe or unsubscribe while the event is raised.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    /// Appends a handler; returns an id for Remove.
    Id Add(Handler h) {
        Id id = ++mNextId;
        mHandlers.push_back({id, std::move(h)});
        return id;
    }
    Event& operator+=(Handler h) { Add(std::move(h)); return *this; }
    void Remove(Id id) {
        for (auto it = mHandlers.begin(); it != mHandlers.end(); ++it)
            if (it->first == id) { mHandlers.erase(it); return; }
    }
    void Clear() { mHandlers.clear(); }
    bool Empty() const { return mHandlers.empty(); }
    std::size_t Count() const { return mHandlers.size(); }
    /// Calls every handler in subscription order; an empty list does nothing.
    void Invoke(Args... args) const {
        if (mHandlers.empty()) return;
        auto copy = mHandlers;
        for (auto& [id, h] : copy)
            if (h) h(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    std::vector<std::pair<Id, Handler>> mHandlers;
    Id mNextId = 0;
};

/// Event with a result: returns the last handler's result, or R{} when there is none.
template <typename R, typename... Args>
class ReturnEvent {
public:
    using Handler = std::function<R(Args...)>;
    void Add(Handler h) { mHandlers.push_back(std::move(h)); }
    ReturnEvent& operator+=(Handler h) { Add(std::move(h)); return *this; }
    void Clear() { mHandlers.clear(); }
    bool Empty() const { return mHandlers.empty(); }
    R Invoke(Args... args) const {
        R r{};
        auto copy = mHandlers;
        for (auto& h : copy)
            if (h) r = h(args...);
        return r;
    }
    R operator()(Args... args) const { return Invoke(args...); }

private:
    std::vector<Handler> mHandlers;
};

}  // namespace eng
