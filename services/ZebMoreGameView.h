// The cross-promotion card: fills the template's picture, texts and buttons, and opens the game on a tap.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/core/GameObject.h"

/// The card template lacks a child or component the card needs ("GifPlay" with a picture, "Play" with a
/// button, "Name", "Title" and "PlayText" with texts, a button on the card itself).
class MoreGameTemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Lives on the card. At most one card is alive: the newest registers itself as LastMoreGameView on
/// creation and clears it when destroyed.
class ZebMoreGameView : public eng::Component {
public:
    const char* TypeName() const override { return "ZebMoreGameView"; }

    /// The card alive now (a dead reference when none).
    static eng::Ref<ZebMoreGameView> LastMoreGameView;

    /// Starts the picture (child "GifPlay": player with the absolute file, automatic play, opaque white
    /// picture), keeps `url`, wires the tap handler to the "Play" button and the card's own button, sets
    /// the "Name", "Title" and "PlayText" texts, keeps `name` and sends "ShowMoreGame" {"Name": name}.
    /// Throws MoreGameTemplateError when the template lacks a part.
    void SetInformation(const std::string& gifPath, const std::string& name, const std::string& title,
                        const std::string& buttonText, const std::string& url);
    /// The tap: sends "ClickMoreGame" {"Name": name}, then opens the address (browser builds hand it to
    /// the facade's OnMiniMoreGameClick; others to the system's URL handler, http(s) only).
    void OnClick();

    const std::string& url() const { return mUrl; }
    const std::string& moregameName() const { return mMoregameName; }

    void Awake() override;
    void OnDestroy() override;

private:
    std::string mUrl;
    std::string mMoregameName;
};
