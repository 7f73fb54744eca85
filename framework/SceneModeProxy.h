// A scene mode: a component registered as one state of its controller's mode machine.
#pragma once

#include "framework/LiteFSM.h"

template <typename T>
class SceneModeProxy : public eng::Component {
public:
    T* Main() const { return mMain.Get(); }
    void SetMain(T* m) { mMain = eng::Ref<T>(m); }
    bool IsRunning() const { return mIsRunning; }

    virtual void Initialize() { mIsRunning = false; }
    virtual void OnModeEnter(Zeb::LiteFSMState* fsm) { mIsRunning = true; }
    virtual void OnModeUpdate(Zeb::LiteFSMState* fsm) {}
    virtual void OnModeExit(Zeb::LiteFSMState* fsm) { mIsRunning = false; }

private:
    eng::Ref<T> mMain;
    bool mIsRunning = false;
};
