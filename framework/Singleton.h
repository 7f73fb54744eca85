// A process-wide component singleton: found in the loaded scenes or created on first use, then kept.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "framework/SceneBase.h"
#include "platform/core/Engine.h"

/// `T` derives from Singleton<T>. Instance() returns nothing once the singleton's object was destroyed.
template <typename T>
class Singleton : public eng::Component {
public:
    static T* Instance() {
        if (applicationIsQuitting) return nullptr;
        // Asked many times a frame: while the kept object lives it answers without the lock. `_instance`
        // holds the control block `_kept` points at, and both change only under the lock.
        if (const eng::detail::ObjectControl* kept = _kept.load(std::memory_order_acquire); kept && kept->ptr)
            return static_cast<T*>(kept->ptr);
        std::lock_guard<std::mutex> lock(_lock);
        if (!_instance.Alive()) {
            if (T* found = eng::FindObjectOfType<T>()) {
                _instance = eng::Ref<T>(found);
            } else {
                auto* go = eng::GameObject::Create("(singleton) " + ShortTypeName(typeid(T)));
                T* t = go->AddComponent<T>();
                _instance = eng::Ref<T>(t);
                eng::SceneManager::DontDestroyOnLoad(go);
            }
            _kept.store(_instance.RawControl().get(), std::memory_order_release);
        }
        return _instance.Get();
    }

    void OnDestroy() override { applicationIsQuitting = true; }

    /// Tests: forget the instance and the quitting flag (the world is reset between cases).
    static void ResetState() {
        std::lock_guard<std::mutex> lock(_lock);
        _kept.store(nullptr, std::memory_order_release);
        _instance.Reset();
        applicationIsQuitting = false;
    }

protected:
    static inline eng::Ref<T> _instance;
    static inline std::mutex _lock;
    static inline std::atomic<const eng::detail::ObjectControl*> _kept{nullptr};
    static inline bool applicationIsQuitting = false;
};
