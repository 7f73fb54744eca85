// The application object: the concrete end of the service facade, set-up at start and reminders on focus loss.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/ZebApplicationImp.h"

class GameApplication : public ZebApplicationImp {
public:
    const char* TypeName() const override { return "GameApplication"; }

    /// Scene entered at start-up; empty keeps the game in its first scene.
    static std::string StartupScene;
    /// The live application object (plain null test), created on demand on a new unnamed object.
    static GameApplication* Instance();

    void Awake() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnDestroy() override;

    /// Looks up a message-table text by key (installed by the match layer, which owns the tables); an
    /// empty result means the record or its string is missing.
    /// (A function-local slot, so a static initialiser of another library can fill it safely.)
    static std::function<std::optional<std::string>(const std::string& key)>& MessageTextLookup();

    /// Forgets the instance (tests reset the world between cases).
    static void ResetState();

private:
    static GameApplication* _instance;
    static eng::Ref<GameApplication> sInstanceRef;
};
