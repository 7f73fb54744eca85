// Messages to named objects: queued from any thread, delivered on the main thread each frame.
#pragma once

#include <string>

namespace eng {

/// The native side's replies come this way ("__zebapplication__", "callback_x", "arg").
class Messages {
public:
    /// Queues a message; thread-safe. Delivered in the Input phase of the next frame to the first active
    /// object of that name (GameObject::SendMessage). A message with no receiver is dropped with a warning.
    static void Post(const std::string& objectName, const std::string& method, const std::string& arg);
    /// Delivers everything queued (the engine calls this; tests may too).
    static void DeliverQueued();
    static int QueuedCount();
    static void Clear();
};

}  // namespace eng
