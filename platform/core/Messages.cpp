// Cross-thread message queue to named objects.
#include "platform/core/Messages.h"

#include <deque>
#include <mutex>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {
namespace {
// Holds messages from any thread in one mutex-guarded queue until a delivery call takes the whole
// batch and sends each message to the object found under its name.
struct Msg { std::string object, method, arg; };
struct Queue {
    std::mutex mutex;
    std::deque<Msg> items;
};
Queue& Q() {
    static Queue q;
    return q;
}
}  // namespace

void Messages::Post(const std::string& objectName, const std::string& method, const std::string& arg) {
    std::lock_guard lock(Q().mutex);
    Q().items.push_back({objectName, method, arg});
}

void Messages::DeliverQueued() {
    // Called every frame and nearly always with nothing posted: a deque allocates as it is made.
    std::unique_lock lock(Q().mutex);
    if (Q().items.empty()) return;
    std::deque<Msg> items;
    items.swap(Q().items);
    // Unlocked before any receiver runs: std::mutex is not recursive, so a receiver that calls
    // Post would otherwise lock it twice on this thread. What it posts lands in the emptied shared
    // queue and waits for the next delivery.
    lock.unlock();
    for (auto& m : items) {
        GameObject* go = GameObject::Find(m.object);
        if (!go) {
            Log::Warning("Messages: no object named '" + m.object + "' for " + m.method + ", dropped");
            continue;
        }
        if (!go->SendMessage(m.method, m.arg))
            Log::Warning("Messages: '" + m.object + "' has no receiver for " + m.method);
    }
}

int Messages::QueuedCount() {
    std::lock_guard lock(Q().mutex);
    return static_cast<int>(Q().items.size());
}

void Messages::Clear() {
    std::lock_guard lock(Q().mutex);
    Q().items.clear();
}

}  // namespace eng
