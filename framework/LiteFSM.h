// A small string-keyed state machine with named parameters of seven kinds, ticked by scene controllers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace Zeb {

class LiteFSM;

/// One state of a LiteFSM. "None" is the reserved name of no state.
class LiteFSMState {
public:
    virtual ~LiteFSMState() = default;

    const std::string& Name() const { return mName; }
    void SetName(const std::string& n) { mName = n; }
    const std::string& LastState() const { return mLastState; }
    void SetLastState(const std::string& n) { mLastState = n; }
    float TickTime() const { return mTickTime; }
    void SetTickTime(float t) { mTickTime = t; }
    int LoopTimes() const { return mLoopTimes; }
    void SetLoopTimes(int n) { mLoopTimes = n; }
    LiteFSM* Performer() const { return mPerformer; }
    void SetPerformer(LiteFSM* p) { mPerformer = p; }

    eng::Event<LiteFSMState*> OnUpdate;
    eng::Event<LiteFSMState*> OnEnter;
    eng::Event<LiteFSMState*> OnExit;

    /// Adds 1 to LoopTimes, then raises OnUpdate.
    virtual void OnNotifyUpdate();
    /// Sets LoopTimes to 0, then raises OnEnter.
    virtual void OnNotifyEnter();
    /// Raises OnExit.
    virtual void OnNotifyExit();

private:
    std::string mName = "None";
    std::string mLastState = "None";
    float mTickTime = 0;
    int mLoopTimes = 0;
    LiteFSM* mPerformer = nullptr;
};

/// States by name, a pending switch carried out by Update, and parameters. Unknown names and duplicate
/// registrations are reported as error log lines and leave the machine unchanged.
class LiteFSM {
public:
    using Callback = std::function<void(LiteFSMState*)>;

    /// Registers `state` under `name` (sets its Name and Performer); a duplicate name is refused.
    std::shared_ptr<LiteFSMState> Add(const std::string& name, std::shared_ptr<LiteFSMState> state);
    std::shared_ptr<LiteFSMState> Add(const std::string& name, Callback onEnter, Callback onUpdate, Callback onExit);

    const std::string& NextState() const { return mNextState; }
    /// Requests a switch (see the class comment of the scene modes); "None" leaves the current state at once.
    void SetNextState(const std::string& value);
    LiteFSMState* CurState() const { return mCurState.get(); }
    bool StateLocked() const { return mStateLocked; }
    void SetStateLocked(bool locked) { mStateLocked = locked; }

    /// Carries out a pending switch (no update notification that frame), or updates the current state.
    void Update(float deltaTime);
    /// Forgets the current state (no exit) and all states; NextState, the lock and parameters stay.
    void Clear();

    void SetIntParam(const std::string& n, int v) { mIntParams[n] = v; }
    int GetIntParam(const std::string& n, int d) const { return Get(mIntParams, n, d); }
    void SetFloatParam(const std::string& n, float v) { mFloatParams[n] = v; }
    float GetFloatParam(const std::string& n, float d) const { return Get(mFloatParams, n, d); }
    void SetLongParam(const std::string& n, std::int64_t v) { mLongParams[n] = v; }
    std::int64_t GetLongParam(const std::string& n, std::int64_t d) const { return Get(mLongParams, n, d); }
    void SetBoolParam(const std::string& n, bool v) { mBoolParams[n] = v; }
    bool GetBoolParam(const std::string& n, bool d) const { return Get(mBoolParams, n, d); }
    void SetStringParam(const std::string& n, const std::string& v) { mStringParams[n] = v; }
    std::string GetStringParam(const std::string& n, const std::string& d) const { return Get(mStringParams, n, d); }
    void SetVec3Param(const std::string& n, eng::Vector3 v) { mVec3Params[n] = v; }
    eng::Vector3 GetVec3Param(const std::string& n, eng::Vector3 d) const { return Get(mVec3Params, n, d); }
    eng::Vector3 GetVec3Param(const std::string& n) const { return Get(mVec3Params, n, eng::Vector3::Zero()); }
    void SetGameObjParam(const std::string& n, eng::GameObject* go) { mGameObjectParams[n] = eng::Ref<eng::GameObject>(go); }
    eng::GameObject* GetGameObjParam(const std::string& n, eng::GameObject* d) const;
    eng::GameObject* GetGameObjParam(const std::string& n) const { return GetGameObjParam(n, nullptr); }

private:
    template <typename M, typename V>
    static V Get(const M& m, const std::string& n, V d) {
        auto it = m.find(n);
        return it == m.end() ? d : it->second;
    }
    std::map<std::string, std::shared_ptr<LiteFSMState>> mStates;
    std::map<std::string, int> mIntParams;
    std::map<std::string, float> mFloatParams;
    std::map<std::string, std::int64_t> mLongParams;
    std::map<std::string, bool> mBoolParams;
    std::map<std::string, std::string> mStringParams;
    std::map<std::string, eng::Vector3> mVec3Params;
    std::map<std::string, eng::Ref<eng::GameObject>> mGameObjectParams;
    std::shared_ptr<LiteFSMState> mCurState;
    std::string mNextState = "None";
    bool mStateLocked = false;
};

}  // namespace Zeb
