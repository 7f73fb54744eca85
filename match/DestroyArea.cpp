// The kill volume under the tables.
#include "match/DestroyArea.h"

#include "platform/core/Serialization.h"

MR_REGISTER_COMPONENT(DestroyArea);

void DestroyArea::OnTriggerEnter(eng::Component* other) {
    if (!other || !other->gameObject()) return;
    eng::Object::Destroy(other->gameObject());
}
