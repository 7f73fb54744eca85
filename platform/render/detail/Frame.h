// Between the capture front and the drawing system: requests for the next drawn frame.
#pragma once

#include <functional>

namespace eng {
class PixelImage;
}

namespace eng::render {

/// Queues `consumer` to receive the next drawn frame (nullptr when it could not be drawn); installs the
/// drawing system if needed.
void QueueFrameCapture(std::function<void(const PixelImage*)> consumer);
int PendingFrameCaptures();

}  // namespace eng::render
