// Object pool: hand-out and reuse by name, template cache, label and icon filling, delayed recycles.
#include "framework/PoolManager.h"

#include <algorithm>

#include "framework/PlumeAtlas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/VornTools.h"

using namespace eng;

namespace {
/// Alive and not about to go: an object whose destruction is queued for the end of the frame must not be
/// handed out, since it would vanish under its new user.
bool Usable(const Ref<GameObject>& r) { return r.Alive() && !r->IsDestroyRequested(); }
}  // namespace

GameObject* PoolManager::CreatePool(const std::string& objName, Transform* parent) {
    return CreatePool(objName, PoolType::None, parent);
}

GameObject* PoolManager::CreatePool(const std::string& objName, PoolType type, Transform* parent) {
    auto idle = _poolDic.find(objName);
    if (idle != _poolDic.end()) {
        auto& list = idle->second;
        while (!list.empty()) {
            Ref<GameObject> first = list.front();
            list.erase(list.begin());
            if (!Usable(first)) continue;
            first->SetActive(true);
            return first.Get();
        }
    }

    std::shared_ptr<ObjectTemplate> tmpl;
    auto cached = _prefabs.find(objName);
    if (cached != _prefabs.end()) {
        tmpl = cached->second;
    } else {
        tmpl = Resources::LoadTemplate(PoolTypeResourcePath(type, objName));
        if (!tmpl) {
            Log::Error(std::string("创建  <") + PoolTypePathPrefix(type) + objName + ">  物体失败");
            return nullptr;
        }
        _prefabs[objName] = tmpl;
    }

    GameObject* copy = Instantiate(*tmpl, parent);
    if (!copy) return nullptr;  // the loader logged what was wrong with the template
    FillLabelsAndIcons(copy);
    copy->SetName(objName);
    return copy;
}

void PoolManager::FillLabelsAndIcons(GameObject* copy) {
    StringTableLookup::ForEachLabel(copy, true, [](Text& label, const std::string& text) {
        VornTools::SetText(&label, text);
    });
    for (Image* icon : copy->GetComponentsInChildren<Image>(true)) {
        const std::string& name = icon->gameObject()->GetName();
        if (!StringTableLookup::IsLabelName(name)) continue;
        if (auto text = StringTableLookup::Text(name))
            icon->SetSprite(PlumeAtlas::GetSprite(PlumeAtlas::AtlasType::Game, *text));
    }
}

void PoolManager::RecycleObj(GameObject* obj, bool isNullParent) {
    Ref<GameObject> ref(obj);
    if (!ref.Alive()) return;
    auto& list = _poolDic[obj->GetName()];
    if (std::any_of(list.begin(), list.end(), [&](const Ref<GameObject>& r) { return r == ref; })) {
        Log::Warning("PoolManager: \"" + obj->GetName() + "\" is already idle in the pool; kept once");
        return;
    }
    obj->SetActive(false);
    // Deactivation hooks may have destroyed it at once.
    if (!ref.Alive()) return;
    if (isNullParent) obj->transform()->SetParent(nullptr);
    // The hooks may also have changed the lists: look the list up again.
    _poolDic[obj->GetName()].push_back(ref);
}

void PoolManager::TimingRecycleObj(float dtime, GameObject* pool, bool isNullParent) {
    _lis_AwaitRecycle.emplace_back(dtime, Time::time(), pool, isNullParent);
    if (!IsInvoking(kCheckName)) InvokeRepeating(kCheckName, 0.0f, kCheckPeriod, [this] { UpdateRecycleList(); });
}

void PoolManager::UpdateRecycleList() {
    _cancellation = static_cast<std::int32_t>(_lis_AwaitRecycle.size());
    if (_cancellation == 0) return;
    for (std::int32_t i = 0; i < _cancellation && i < static_cast<std::int32_t>(_lis_AwaitRecycle.size()); ++i) {
        // A copy: recycling runs deactivation hooks, which may add requests and move the list.
        AwaitRecycle entry = _lis_AwaitRecycle[static_cast<std::size_t>(i)];
        if (!(Time::time() - entry.StartTime > entry.AwaitTime)) continue;
        if (entry.IsNullParent && entry.Pool.Alive()) entry.Pool->transform()->SetParent(nullptr);
        RecycleObj(entry.Pool.Get(), false);
        _lis_AwaitRecycle.erase(_lis_AwaitRecycle.begin() + i);
        --i;
        --_cancellation;
        // Requests made by those hooks during this pass keep the check running.
        if (_cancellation == 0 && _lis_AwaitRecycle.empty()) CancelInvoke(kCheckName);
    }
}

void PoolManager::DestroyAllObj() {
    for (auto& [name, list] : _poolDic)
        for (auto& r : list)
            if (r.Alive()) Object::Destroy(r.Get());
    _poolDic.clear();
}

void PoolManager::DestroyObj(GameObject* obj) {
    if (!obj) return;
    Ref<GameObject> ref(obj);
    auto it = _poolDic.find(obj->GetName());
    if (it != _poolDic.end()) {
        auto& list = it->second;
        auto found = std::find_if(list.begin(), list.end(), [&](const Ref<GameObject>& r) { return r == ref; });
        if (found != list.end()) list.erase(found);
    }
    Object::Destroy(obj);
}

MR_REGISTER_COMPONENT(PoolManager)
