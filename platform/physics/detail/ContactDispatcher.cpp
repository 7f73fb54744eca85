// The physics system's Bullet set-up: solver settings and the dispatcher that keeps the contacts of still pairs.
#include "platform/physics/detail/PhysicsProxy.h"

namespace eng::detail {

namespace {
// Solver passes a step. Parts rest in small heaps and moulds, where six settle them as well as Bullet's ten.
constexpr int kSolverIterations = 6;
// How far one body may move against the other (metres, radians) before a pair's contacts are computed again.
// The kept points are moved with the bodies each step, so a millimetre or two cannot show.
constexpr btScalar kKeepDistance = 0.002f;
constexpr btScalar kKeepAngle = 0.01f;

int ContactCount(btCollisionAlgorithm* algorithm, bool refresh) {
    btManifoldArray manifolds;
    algorithm->getAllContactManifolds(manifolds);
    int n = 0;
    for (int i = 0; i < manifolds.size(); ++i) {
        btPersistentManifold* m = manifolds[i];
        if (refresh) m->refreshContactPoints(m->getBody0()->getWorldTransform(), m->getBody1()->getWorldTransform());
        n += m->getNumContacts();
    }
    return n;
}
}  // namespace

ContactDispatcher::ContactDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(&NearCallback);
}

void ContactDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                     const btDispatcherInfo& info) {
    auto& self = static_cast<ContactDispatcher&>(dispatcher);
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // New pairs, and pairs with a trigger (whose entries must not wait for a millimetre), go the usual way.
    if (!pair.m_algorithm || info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE ||
        !a->hasContactResponse() || !b->hasContactResponse() || !dispatcher.needsCollision(a, b)) {
        defaultNearCallback(pair, dispatcher, info);
        return;
    }
    const btTransform relative = a->getWorldTransform().inverseTimes(b->getWorldTransform());
    auto it = self.computed.find(pair.m_algorithm);
    if (it != self.computed.end() && it->second.uid0 == pair.m_pProxy0->m_uniqueId &&
        it->second.uid1 == pair.m_pProxy1->m_uniqueId) {
        const Computed& c = it->second;
        const btScalar turn = btFabs(c.relative.getRotation().dot(relative.getRotation()));
        if ((c.relative.getOrigin() - relative.getOrigin()).length2() < kKeepDistance * kKeepDistance &&
            turn > btCos(kKeepAngle * 0.5f)) {
            // A contact that the move broke (or a fresh algorithm in reused storage) means a real test.
            if (ContactCount(pair.m_algorithm, true) == c.points) return;
        }
    }
    defaultNearCallback(pair, dispatcher, info);
    Computed& c = self.computed[pair.m_algorithm];
    c.uid0 = pair.m_pProxy0->m_uniqueId;
    c.uid1 = pair.m_pProxy1->m_uniqueId;
    c.relative = relative;
    c.points = ContactCount(pair.m_algorithm, false);
}

PhysicsBackend::PhysicsBackend() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.getSolverInfo().m_numIterations = kSolverIterations;
    // Only awake objects move by themselves; whatever the game moves has its bounds refreshed by the sync.
    world.setForceUpdateAllAabbs(false);
}

}  // namespace eng::detail
