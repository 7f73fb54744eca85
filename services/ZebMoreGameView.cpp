// The card component: template look-ups by child name, the tap handler and the two analytics events.
#include "services/ZebMoreGameView.h"

#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"
#include "services/GifPlayer.h"
#include "services/MoreGameUrlOpener.h"
#include "services/ZebApplication.h"
#include "services/ZebMoreGame.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

// Fills a card made from a template and reports its display and its taps to analytics.
// SetInformation finds each part through Need, which throws at the first missing child or
// component, then wires both buttons to OnClick. OnClick uses the name and address kept by
// SetInformation, so that call has to come first. Awake and OnDestroy maintain this shared
// reference to the newest card.
eng::Ref<ZebMoreGameView> ZebMoreGameView::LastMoreGameView;

void ZebMoreGameView::Awake() { LastMoreGameView = this; }

void ZebMoreGameView::OnDestroy() {
    // A newer card may have registered before this one is destroyed; the comparison keeps its
    // registration from being wiped.
    if (LastMoreGameView.Get() == this) LastMoreGameView.Reset();
}

namespace {

template <typename T>
T* Need(GameObject* card, const std::string& child, const char* what) {
    GameObject* go = ZebUtils::FindGameObjectByNameInAllChildren(card, child);
    if (!go) throw MoreGameTemplateError("no child \"" + child + "\"");
    T* c = go->GetComponent<T>();
    if (!c) throw MoreGameTemplateError("child \"" + child + "\" has no " + what);
    return c;
}

void SendEvent(const std::string& eventName, const std::string& name) {
    if (ZebApplication* app = ZebMoreGame::Facade())
        app->OstraAnalyticsCustom(eventName, "Name", AnyValue(name));
    else
        Log::Warning("ZebMoreGame: no service facade, analytics event \"" + eventName + "\" not sent");
}

}  // namespace

void ZebMoreGameView::SetInformation(const std::string& gifPath, const std::string& name, const std::string& title,
                                     const std::string& buttonText, const std::string& url) {
    GameObject* card = gameObject();
    Graphic* picture = Need<Graphic>(card, "GifPlay", "picture element");
    GifPlayer* player = picture->GetComponent<GifPlayer>();
    if (!player) player = picture->gameObject()->AddComponent<GifPlayer>();
    player->fileName = gifPath;
    player->autoPlay = true;
    player->Setup();
    picture->SetColor(Color::White());

    mUrl = url;

    Button* play = Need<Button>(card, "Play", "button");
    Button* own = card->GetComponent<Button>();
    if (!own) throw MoreGameTemplateError("the card itself has no button");
    // The handler holds a reference that it resolves at each tap, so a tap arriving after the card
    // is gone does nothing.
    Ref<ZebMoreGameView> self(this);
    auto tap = [self] {
        if (ZebMoreGameView* v = self.Get()) v->OnClick();
    };
    // Handlers are added, not replaced: a second SetInformation on the same card would make one
    // tap run OnClick twice.
    play->onClick += tap;
    own->onClick += tap;

    Need<Text>(card, "Name", "text")->SetText(name);
    Need<Text>(card, "Title", "text")->SetText(title);
    Need<Text>(card, "PlayText", "text")->SetText(buttonText);
    mMoregameName = name;

    // Sent last, so a template that lacks a part throws before any display is counted.
    SendEvent("ShowMoreGame", name);
}

void ZebMoreGameView::OnClick() {
    SendEvent("ClickMoreGame", mMoregameName);
#if defined(__EMSCRIPTEN__)
    // Without a facade, a browser build opens nothing.
    if (ZebApplication* app = ZebMoreGame::Facade()) app->OnMiniMoreGameClick(mUrl);
#else
    MoreGameUrlOpener::Open(mUrl);
#endif
}
