// The process-wide pool of scene objects made from object templates, with delayed recycling.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/PoolType.h"
#include "framework/Singleton.h"

/// A singleton behaviour on its own persistent object (or the one found in the scene), so its lists
/// and template cache outlive scene changes. Pooled objects themselves belong to the scene they were
/// created or recycled in and go with it; such dead entries are dropped at the next request of their
/// name. Handed-out objects are not tracked. Main thread only.
class PoolManager : public Singleton<PoolManager> {
public:
    /// A pending delayed recycle.
    struct AwaitRecycle {
        AwaitRecycle(float time, float starttime, eng::GameObject* pool, bool isNullParent)
            : AwaitTime(time), StartTime(starttime), IsNullParent(isNullParent), Pool(pool) {}
        float AwaitTime;   ///< delay, seconds of game time
        float StartTime;   ///< game time of the request
        bool IsNullParent;  ///< detach the object from its parent when it is recycled
        eng::Ref<eng::GameObject> Pool;
    };

    const char* TypeName() const override { return "PoolManager"; }

    /// CreatePool(objName, PoolType::None, parent).
    eng::GameObject* CreatePool(const std::string& objName, eng::Transform* parent);
    /// An idle object named `objName` (activated, left where it was recycled: `parent` is not applied),
    /// else a new copy of the template under `parent` (the scene root when null) with its "@" labels and
    /// icons filled from the string table, renamed `objName`. Null, with the error line
    /// "创建  <" + folder + objName + ">  物体失败", when the template cannot be loaded (nothing is cached,
    /// so the next request tries again). Templates are cached by `objName` alone, whatever the type.
    eng::GameObject* CreatePool(const std::string& objName, PoolType type = PoolType::None,
                                eng::Transform* parent = nullptr);
    /// Deactivates `obj`, detaches it from its parent with `isNullParent`, and keeps it under its name.
    /// A null or destroyed object is ignored; an object that is already idle in the pool is not added a
    /// second time (a warning), so it can never be handed out twice.
    void RecycleObj(eng::GameObject* obj, bool isNullParent = true);
    /// Recycles `pool` once more than `dtime` seconds of game time have passed, at a check that runs every
    /// 0.1 s while requests are pending (so between dtime and dtime + 0.1 s; never with the time scale 0).
    void TimingRecycleObj(float dtime, eng::GameObject* pool, bool isNullParent = true);
    /// Destroys every idle object and empties the idle lists; templates and pending requests stay.
    void DestroyAllObj();
    /// Takes `obj` out of its idle list (first occurrence) and destroys it; null is ignored.
    void DestroyObj(eng::GameObject* obj);

    /// Idle objects by name, oldest first (read-only view for tools and tests).
    const std::map<std::string, std::vector<eng::Ref<eng::GameObject>>>& poolDic() const { return _poolDic; }
    /// Pending delayed recycles in request order.
    const std::vector<AwaitRecycle>& awaitRecycles() const { return _lis_AwaitRecycle; }

    /// Name of the repeating check while requests are pending.
    static constexpr const char* kCheckName = "UpdateRecycleList";
    static constexpr float kCheckPeriod = 0.1f;

private:
    /// One pass of the repeating check: recycles every entry that is due, in request order.
    void UpdateRecycleList();
    /// Fills the "@" labels and icons of a new copy.
    static void FillLabelsAndIcons(eng::GameObject* copy);

    std::map<std::string, std::vector<eng::Ref<eng::GameObject>>> _poolDic;
    std::map<std::string, std::shared_ptr<eng::ObjectTemplate>> _prefabs;
    std::vector<AwaitRecycle> _lis_AwaitRecycle;
    std::int32_t _cancellation = 0;
};
