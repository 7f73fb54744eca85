// The physics system's Bullet set-up: solver settings and the dispatcher that keeps the contacts of still pairs.
#include "platform/physics/detail/PhysicsProxy.h"

#include <cstring>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace eng::detail {

namespace {
// Solver passes a step. Parts rest in small heaps and moulds, where seven settle them as well as Bullet's ten.
constexpr int kSolverIterations = 7;
// How far one body may move against the other (metres, radians) before a pair's contacts are computed again.
// The kept points are moved with the bodies each step, so a millimetre or two cannot show.
constexpr btScalar kKeepDistance = 0.002f;
constexpr btScalar kKeepAngle = 0.01f;

// `manifolds` is the dispatcher's, kept between calls so that asking costs no allocation.
int ContactCount(btCollisionAlgorithm* algorithm, bool refresh, btManifoldArray& manifolds) {
    manifolds.resize(0);
    algorithm->getAllContactManifolds(manifolds);
    int n = 0;
    for (int i = 0; i < manifolds.size(); ++i) {
        btPersistentManifold* m = manifolds[i];
        if (refresh) m->refreshContactPoints(m->getBody0()->getWorldTransform(), m->getBody1()->getWorldTransform());
        n += m->getNumContacts();
    }
    return n;
}
bool IsTrigger(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Whether two convex shapes, margins included, lie within the trigger slop of each other.
bool Touching(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < SIMD_EPSILON) guess.setValue(1, 0, 0);
    // Without margins: inside (or too close to tell) means their rounded surfaces overlap.
    if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess, r)) return true;
    return r.distance - a->getMargin() - b->getMargin() <= kTriggerSlop;
}

// Whether a point of `child`'s core (its shape without margin) lies at least 1 cm inside the core of the box
// `trigger`: the two cores then overlap with room to spare, where the distance test finds them inside each other
// (a part held or resting within a mould's trigger, most of these tests). False says nothing.
bool DeepInsideBox(const btBoxShape* trigger, const btTransform& tt, const btConvexShape* child, const btTransform& ct) {
    constexpr btScalar kDepth = 0.01f;
    // The midpoint of two opposite support points lies in the child's core, which is convex.
    const btVector3 axis(1, 0, 0);
    const btVector3 mid = (child->localGetSupportVertexWithoutMarginNonVirtual(axis) +
                           child->localGetSupportVertexWithoutMarginNonVirtual(-axis)) * btScalar(0.5);
    const btVector3 local = tt.invXform(ct(mid));
    const btVector3& half = trigger->getHalfExtentsWithoutMargin();
    for (int i = 0; i < 3; ++i)
        if (!(btFabs(local[i]) <= half[i] - kDepth)) return false;
    return true;
}

// Lists the children of `body` that overlap `trigger`; false when a shape is not one this test knows.
bool ListTouches(const btCollisionObject* trigger, const btCollisionObject* body, std::vector<TriggerTouch>& out) {
    const btCollisionShape* ts = trigger->getCollisionShape();
    const btCollisionShape* bs = body->getCollisionShape();
    if (!ts->isConvex() || !bs->isCompound()) return false;
    const auto* compound = static_cast<const btCompoundShape*>(bs);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (!compound->getChildShape(i)->isConvex()) return false;
    const auto* tshape = static_cast<const btConvexShape*>(ts);
    const auto* box = ts->getShapeType() == BOX_SHAPE_PROXYTYPE ? static_cast<const btBoxShape*>(ts) : nullptr;
    btVector3 tlo, thi;
    tshape->getAabb(trigger->getWorldTransform(), tlo, thi);
    const btVector3 slop(kTriggerSlop, kTriggerSlop, kTriggerSlop);
    tlo -= slop;
    thi += slop;
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const auto* child = static_cast<const btConvexShape*>(compound->getChildShape(i));
        const btTransform pose = body->getWorldTransform() * compound->getChildTransform(i);
        btVector3 lo, hi;
        child->getAabb(pose, lo, hi);
        if (!TestAabbAgainstAabb2(tlo, thi, lo, hi)) continue;
        if ((box && DeepInsideBox(box, trigger->getWorldTransform(), child, pose)) ||
            Touching(tshape, trigger->getWorldTransform(), child, pose))
            out.push_back({trigger, body, i});
    }
    return true;
}
// Round shapes roll: their contact moves over their surface as they turn, so kept points would be wrong.
bool RoundShapes(const btCollisionShape* s) {
    const auto round = [](const btCollisionShape* s) {
        const int t = s->getShapeType();
        return t == SPHERE_SHAPE_PROXYTYPE || t == CYLINDER_SHAPE_PROXYTYPE || t == CAPSULE_SHAPE_PROXYTYPE ||
               t == CONE_SHAPE_PROXYTYPE || t == MULTI_SPHERE_SHAPE_PROXYTYPE;
    };
    if (!s->isCompound()) return round(s);
    const auto* compound = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (round(compound->getChildShape(i))) return true;
    return false;
}
bool Rolls(const btCollisionObject* o) {
    const btCollisionShape* s = o->getCollisionShape();
    // The physics system marks the shapes it builds (see MarkRolling); others are looked at each time.
    const int mark = s->getUserIndex2();
    return mark >= 0 ? mark != 0 : RoundShapes(s);
}
// Bullet's default pair callback after its check that the pair needs colliding, which the caller made.
void Collide(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wb(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    if (!pair.m_algorithm) pair.m_algorithm = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) return;
    btManifoldResult result(&wa, &wb);
    pair.m_algorithm->processCollision(&wa, &wb, info, &result);
}
}  // namespace

void ContactDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                                  btDispatcher* dispatcher) {
    touches.clear();
    btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
}

ContactDispatcher::ContactDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(&NearCallback);
}

void ContactDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                     const btDispatcherInfo& info) {
    auto& self = static_cast<ContactDispatcher&>(dispatcher);
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const bool aTrigger = IsTrigger(a), bTrigger = IsTrigger(b);
    if (aTrigger != bTrigger && !pair.m_algorithm && info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE) {
        if (!dispatcher.needsCollision(a, b)) return;
        if (ListTouches(aTrigger ? a : b, aTrigger ? b : a, self.touches)) return;
    }
    // New pairs, any other pairs with a trigger (whose entries must not wait for a millimetre) and pairs
    // with a round body go the usual way.
    if (!pair.m_algorithm || info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE ||
        !a->hasContactResponse() || !b->hasContactResponse()) {
        defaultNearCallback(pair, dispatcher, info);
        return;
    }
    if (!dispatcher.needsCollision(a, b)) return;  // as Bullet's callback would find
    if (Rolls(a) || Rolls(b)) {
        Collide(pair, dispatcher, info);
        return;
    }
    const btTransform relative = a->getWorldTransform().inverseTimes(b->getWorldTransform());
    // The pair's own mark (the record it last wrote) says its record is of this pair's life: a pair made again
    // later between the same two objects may get its algorithm at the address of the old one, and starts
    // unmarked. The record written is the one filed under the pair's algorithm then; while it still is, it is
    // the record a lookup would find.
    using Record = std::pair<const btCollisionAlgorithm* const, Computed>;
    Record* record = static_cast<Record*>(pair.m_internalInfo1);
    if (record && record->first != pair.m_algorithm) {
        const auto it = self.computed.find(pair.m_algorithm);
        record = it != self.computed.end() ? &*it : nullptr;
    }
    if (record && record->second.uid0 == pair.m_pProxy0->m_uniqueId &&
        record->second.uid1 == pair.m_pProxy1->m_uniqueId) {
        const Computed& c = record->second;
        const btScalar turn = btFabs(c.rotation.dot(relative.getRotation()));
        if ((c.origin - relative.getOrigin()).length2() < kKeepDistance * kKeepDistance &&
            turn > btCos(kKeepAngle * 0.5f)) {
            // A contact that the move broke (or a fresh algorithm in reused storage) means a real test.
            if (ContactCount(pair.m_algorithm, true, self.manifolds) == c.points) return;
        }
    }
    Collide(pair, dispatcher, info);
    if (!record || record->first != pair.m_algorithm) record = &*self.computed.try_emplace(pair.m_algorithm).first;
    Computed& c = record->second;
    c.uid0 = pair.m_pProxy0->m_uniqueId;
    c.uid1 = pair.m_pProxy1->m_uniqueId;
    c.origin = relative.getOrigin();
    c.rotation = relative.getRotation();
    c.points = ContactCount(pair.m_algorithm, false, self.manifolds);
    pair.m_internalInfo1 = record;
}

namespace {
bool SamePose(const btTransform& a, const btTransform& b) {
    return SameBits(a.getOrigin(), b.getOrigin()) && SameBits(a.getBasis()[0], b.getBasis()[0]) &&
           SameBits(a.getBasis()[1], b.getBasis()[1]) && SameBits(a.getBasis()[2], b.getBasis()[2]);
}
bool Zero(const btVector3& v) { return v.x() == 0 && v.y() == 0 && v.z() == 0; }
}  // namespace

void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        auto* body = static_cast<BodyObject*>(m_nonStaticRigidBodies[i]);
        if (body->isStaticOrKinematicObject()) continue;
        const btVector3& linear = body->getLinearVelocity();
        const btVector3& angular = body->getAngularVelocity();
        // Zero velocities stay as they are under damping (the bodies are made without Bullet's extra damping,
        // which could clear a negative zero).
        if (shortcuts && body->predictedStep == timeStep && Zero(linear) && Zero(angular) &&
            SameBits(linear, body->predictedLinear) && SameBits(angular, body->predictedAngular) &&
            SamePose(body->getWorldTransform(), body->predictedFrom) &&
            SamePose(body->getInterpolationWorldTransform(), body->predicted))
            continue;
        // As Bullet's own pass.
        body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        body->predictedStep = timeStep;
        body->predictedLinear = linear;
        body->predictedAngular = angular;
        body->predictedFrom = body->getWorldTransform();
        body->predicted = body->getInterpolationWorldTransform();
    }
}

void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    if (!shortcuts) {
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        return;
    }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        // For any other shape Bullet's pass only resets the hit fraction.
        if (body->getCollisionShape()->isConvex())
            createPredictiveContactsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
        else
            body->setHitFraction(1.f);
    }
}

void MarkRolling(btCollisionShape* shape) { shape->setUserIndex2(RoundShapes(shape) ? 1 : 0); }

PhysicsBackend::PhysicsBackend() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.getSolverInfo().m_numIterations = kSolverIterations;
    // Only awake objects move by themselves; whatever the game moves has its bounds refreshed by the sync.
    world.setForceUpdateAllAabbs(false);
}

}  // namespace eng::detail
