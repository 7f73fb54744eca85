// The drop-zone marker.
#include "match/CheckArea.h"

#include "platform/core/Serialization.h"

// Registers the component and passes CheckSuccess on to its event's listeners.
MR_REGISTER_COMPONENT(CheckArea);

void CheckArea::CheckSuccess() { onCheckSuccess.Invoke(); }
