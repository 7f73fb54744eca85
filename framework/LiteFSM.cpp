// The scene-mode state machine.
#include "framework/LiteFSM.h"

namespace Zeb {

// Runs one current state at a time. A request for a named state is only recorded, and the next
// Update carries it out, raising the old state's exit before the new one's enter. "None" as the
// pending name means that no switch is waiting. Handlers receive the state that raised the event
// and may call back into the machine.
void LiteFSMState::OnNotifyUpdate() {
    ++mLoopTimes;
    OnUpdate.Invoke(this);
}

void LiteFSMState::OnNotifyEnter() {
    mLoopTimes = 0;
    OnEnter.Invoke(this);
}

void LiteFSMState::OnNotifyExit() { OnExit.Invoke(this); }

std::shared_ptr<LiteFSMState> LiteFSM::Add(const std::string& name, std::shared_ptr<LiteFSMState> state) {
    if (!state) return nullptr;
    if (mStates.count(name)) {
        eng::Log::Error("LiteFSM: a state named '" + name + "' is already registered; the new one is refused");
        // The refused state is still returned, its name and performer untouched, so a non-null
        // result does not prove registration.
        return state;
    }
    state->SetName(name);
    state->SetPerformer(this);
    mStates[name] = state;
    return state;
}

std::shared_ptr<LiteFSMState> LiteFSM::Add(const std::string& name, Callback onEnter, Callback onUpdate, Callback onExit) {
    auto s = std::make_shared<LiteFSMState>();
    if (onUpdate) s->OnUpdate.Add(onUpdate);
    if (onEnter) s->OnEnter.Add(onEnter);
    if (onExit) s->OnExit.Add(onExit);
    return Add(name, s);
}

void LiteFSM::SetNextState(const std::string& value) {
    if (mStateLocked) return;
    // Asking for the current state cancels a pending switch: in "A", requesting "B" and then "A"
    // keeps "A" running without exit or enter.
    if (mCurState && mCurState->Name() == value) {
        mNextState = "None";
        return;
    }
    mNextState = value;
    if (value == "None") {
        if (mCurState) mCurState->OnNotifyExit();
        mCurState.reset();
    }
}

void LiteFSM::Update(float deltaTime) {
    if (mNextState != "None") {
        auto it = mStates.find(mNextState);
        if (it == mStates.end()) {
            eng::Log::Error("LiteFSM: no state named '" + mNextState + "' to switch to");
            return;
        }
        auto next = it->second;
        next->SetLastState(mCurState ? mCurState->Name() : "None");
        // The switching frame's deltaTime is not counted: after the switch, Update(0.02) gives a
        // tick time of 0.02 and a loop count of 1.
        next->SetTickTime(0);
        std::string pending = mNextState;
        if (mCurState) mCurState->OnNotifyExit();
        // Cleared before the enter notification, so a switch requested by an enter handler
        // survives until the next Update.
        mNextState = "None";
        // Looked up again: an exit handler may have cleared or re-registered the states.
        auto again = mStates.find(pending);
        mCurState = again != mStates.end() ? again->second : next;
        mCurState->OnNotifyEnter();
        return;
    }
    if (mCurState) {
        auto cur = mCurState;  // an update handler may switch to "None" and drop it
        cur->SetTickTime(cur->TickTime() + deltaTime);
        cur->OnNotifyUpdate();
    }
}

void LiteFSM::Clear() {
    mCurState.reset();
    mStates.clear();
}

eng::GameObject* LiteFSM::GetGameObjParam(const std::string& n, eng::GameObject* d) const {
    auto it = mGameObjectParams.find(n);
    if (it == mGameObjectParams.end()) return d;
    return it->second.Get();
}

}  // namespace Zeb
