// The part heap: building, scattering, hand-out and the slides in and out.
#include "match/PartPoolController.h"

#include <algorithm>
#include <charconv>

#include "match/MouldController.h"
#include "match/PartTemplate.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Serialization.h"
#include "platform/tween/Tween.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

MR_REGISTER_COMPONENT(PartPoolController);

namespace {
constexpr const char* kPrefabRoot = "Entities/Prefabs/";
constexpr float kSideX = 8.0f;
constexpr float kSlideDelay = 0.5f;
constexpr float kSlideTime = 0.5f;

bool ParseCount(std::string_view s, int& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

void RemoveRef(std::vector<Ref<MouldPart>>& list, MouldPart* part) {
    auto it = std::find_if(list.begin(), list.end(), [part](const Ref<MouldPart>& r) { return r == part; });
    if (it != list.end()) list.erase(it);
}
}  // namespace

void PartPoolController::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "groupId", groupId, &ctx);
    ReadField(fields, "scatterHalfWidth", scatterHalfWidth, &ctx);
}

bool PartPoolController::ParseWrongNum(const std::string& text, int& a, int& b) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    std::string_view s(text);
    int x = 0, y = 0;
    if (!ParseCount(s.substr(0, comma), x) || !ParseCount(s.substr(comma + 1), y) || x > y) return false;
    a = x;
    b = y;
    return true;
}

void PartPoolController::InitPartPool(MouldTemplate::Ptr tem, std::int32_t gId, MouldController* mouldController) {
    BrindleUtils::DestoryAllChildren(gameObject());
    GameObject* heap = ZebUtils::CreateGameObject("partParent", transform());
    heap->transform()->SetLocalRotation(Quaternion::Identity());
    heap->transform()->SetLocalPosition({kSideX, 0, 0});
    _partParentTrans = heap->transform();

    Ref<Transform> heapRef(heap->transform());
    Ref<PartPoolController> self(this);
    BrindleUtils::DelayAction(
        [self, heapRef] {
            // Only the heap this call built slides in; a newer heap has its own slide.
            if (self && heapRef && self->_partParentTrans == heapRef) self->Slide(0.0f);
        },
        kSlideDelay);

    if (mouldController && !(mSubscribedMould == mouldController)) {
        if (mSubscribedMould) mSubscribedMould->onCheckComplete.Remove(mSubscription);
        mSubscribedMould = mouldController;
        mSubscription = mouldController->onCheckComplete.Add([self] {
            if (self) self->RemoveAll();
        });
    }

    list_correct_part.clear();
    list_other_part.clear();
    groupId = gId;
    mouldTemplate = std::move(tem);
    if (!mouldTemplate || !mouldController) {
        Log::Error("PartPool: InitPartPool needs a mould record and its mould controller");
        return;
    }

    int a = 0, b = 0;
    if (!ParseWrongNum(mouldTemplate->wrongNum, a, b)) {
        Log::Error("PartPool: mould \"" + mouldTemplate->key + "\" has wrongNum \"" + mouldTemplate->wrongNum +
                   "\"; expected two counts \"a,b\" with a <= b");
        return;
    }
    const int count = Random::Range(a, b);
    const std::vector<std::string> folders = SplitComma(mouldTemplate->wrongPrefabs);
    for (int i = 0; i < count; ++i) {
        const std::string folder = BrindleUtils::RandomList(folders);
        std::string name;
        if (folder == mouldTemplate->mouldPrefab) {
            if (mouldController->list_firstSetPrefabName.empty()) {
                Log::Error("PartPool: mould \"" + mouldTemplate->key +
                           "\" takes wrong parts from its own folder but pre-places none");
                return;
            }
            name = BrindleUtils::RandomList(mouldController->list_firstSetPrefabName);
        } else {
            auto rec = PartTemplate::Dic().Find(folder);
            if (!rec) {
                Log::Error("PartPool: mould \"" + mouldTemplate->key + "\" names wrong-part folder \"" + folder +
                           "\", which has no PartTemplate record");
                return;
            }
            name = std::to_string(Random::Range(1, rec->totalNum + 1));
        }
        if (!AddOnePart(kPrefabRoot + folder + "/" + name, false)) return;
    }
    for (const std::string& name : mouldController->list_rightPrefabName)
        if (!AddOnePart(kPrefabRoot + mouldTemplate->mouldPrefab + "/" + name, true)) return;
}

MouldPart* PartPoolController::AddOnePart(const std::string& prefabPath, bool isCorrect) {
    if (!_partParentTrans) {
        Log::Error("PartPool: AddOnePart(\"" + prefabPath + "\") before InitPartPool");
        return nullptr;
    }
    GameObject* go = ZebUtils::Instantiate(prefabPath, _partParentTrans.Get());
    if (!go) return nullptr;  // the missing template is logged by the instancing helper
    auto* part = go->GetComponent<MouldPart>();
    if (!part) {
        Log::Error("PartPool: part template \"" + prefabPath + "\" has no MouldPart");
        Object::Destroy(go);
        return nullptr;
    }
    part->isCorrect = isCorrect;
    part->groupId = groupId;
    const float r = Random::Range(-180.0f, 180.0f);
    go->transform()->SetLocalRotation(Quaternion::Euler(0, 0, r));
    const float x = Random::Range(-scatterHalfWidth, scatterHalfWidth);
    const float y = Random::Range(-0.2f, 0.2f);
    const float z = Random::Range(0.0f, 1.0f);
    go->transform()->SetLocalPosition({x, y, z});
    Ref<PartPoolController> self(this);
    part->onSetDone.Add([self](MouldPart* p) {
        if (self) self->OnPartSetDone(p);
    });
    (isCorrect ? list_correct_part : list_other_part).push_back(part);
    return part;
}

void PartPoolController::OnPartSetDone(MouldPart* part) {
    if (!part) return;
    RemoveRef(part->isCorrect ? list_correct_part : list_other_part, part);
}

Ref<MouldPart> PartPoolController::GetOnePart(bool isCorrect) {
    if (list_correct_part.empty()) return {};
    const auto& list = isCorrect ? list_correct_part : list_other_part;
    if (list.empty()) return {};
    return list[static_cast<std::size_t>(Random::Range(0, static_cast<int>(list.size())))];
}

void PartPoolController::RemoveAll() { Slide(-kSideX); }

void PartPoolController::Slide(float toX) {
    if (!_partParentTrans) return;
    Transform* heap = _partParentTrans.Get();
    Tweens::KillTarget(heap);
    Tweens::DoLocalMoveX(heap, toX, kSlideTime);
}
