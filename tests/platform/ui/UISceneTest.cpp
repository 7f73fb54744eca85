// UI objects from scene and template files: rect transforms, canvases, graphics, buttons and triggers.
#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace eng;
using json = nlohmann::json;
using uitest::UITest;

// Loads UI scenes from JSON through SceneManager, then checks the resulting components and drives
// them with simulated pointer input. Load registers the scene, loads it, steps one frame and hands
// back the object named "Canvas", from which the tests reach the rest by path. The tests that use
// the kHud scene set a 540 x 960 screen before loading, so one canvas unit is half a pixel there,
// while the others keep the fixture's 1080 x 1920 screen. The hover test builds its button in
// code, and the malformed-field test registers its own scenes, because it expects no object to
// come back.
class UISceneTest : public UITest {
protected:
    GameObject* Load(const json& scene) {
        // Registration must come before the load, which finds the scene by this name. The lookup
        // waits for one simulated frame, and it yields null if no object is called Canvas, so
        // callers assert on the result before using it.
        SceneManager::RegisterSceneJson("UIScene", scene);
        SceneManager::LoadScene("UIScene");
        Frames(1);
        return GameObject::Find("Canvas");
    }
};

// Matching is fully on width (matchWidthOrHeight 0), so the scale is screen width / 1080. The
// onClick target is a path from the scene root, so renaming Canvas or Panel breaks the message
// call. The event system is not called "EventSystem" because the fixture already creates an object
// of that name, and Find must return the one from the file.
const char* kHud = R"({"objects": [
  {"name": "Canvas", "layer": "UI",
   "transform": {"type": "RectTransform"},
   "components": [
     {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": 2},
     {"type": "CanvasScaler", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0}],
   "children": [
     {"name": "Time", "transform": {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                    "pivot": [0.5, 1], "anchoredPosition": [0, -40], "sizeDelta": [300, 120]},
      "components": [{"type": "Text", "text": "60", "fontSize": 96, "alignment": "MiddleCenter",
                      "color": [1, 0, 0, 1], "raycastTarget": false, "bestFit": true, "maxSize": 120}]},
     {"name": "Panel", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                     "sizeDelta": [0, 0]},
      "components": [{"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": true},
                     {"type": "Image", "imageType": "Filled", "fillAmount": 0.25, "preserveAspect": true}],
      "children": [
        {"name": "Next", "transform": {"type": "RectTransform", "anchoredPosition": [0, -600], "sizeDelta": [400, 160]},
         "components": [{"type": "Image", "color": "#3366ffff"},
                        {"type": "Button", "transition": "ColorTint",
                         "onClick": [{"target": {"ref": "Canvas/Panel"}, "message": "OnNext", "arg": "go"}]}]}]},
     {"name": "Raw", "transform": {"type": "RectTransform", "sizeDelta": [64, 32]},
      "components": [{"type": "RawImage", "uvRect": [0, 0, 0.5, 1]}]}]},
  {"name": "EventSystem2", "components": [{"type": "EventSystem", "pixelDragThreshold": 4}]}
]})";

TEST_F(UISceneTest, RectTransformsAndGraphicsComeFromTheSceneFile) {
    // Half the reference resolution in both directions: 540 / 1080 gives the scale factor 0.5 that
    // the numbers below rest on.
    Screen::SetSize(540, 960);
    GameObject* canvasGo = Load(json::parse(kHud));
    ASSERT_NE(canvasGo, nullptr);
    auto* canvasRt = RectTransform::Of(canvasGo);
    ASSERT_NE(canvasRt, nullptr);
    Canvas* canvas = canvasGo->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder(), 2);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    // The root's size is in canvas units, not pixels: 540 / 0.5 = 1080 and 960 / 0.5 = 1920.
    EXPECT_EQ(canvasRt->sizeDelta(), Vector2(1080, 1920));

    GameObject* timeGo = canvasRt->Find("Time")->gameObject();
    auto* timeRt = RectTransform::Of(timeGo);
    ASSERT_NE(timeRt, nullptr);
    EXPECT_EQ(timeRt->anchoredPosition(), Vector2(0, -40));
    // Top-centre anchor of a 1920-unit canvas: local y = 960 - 40; on screen (scale 0.5) the top edge is 20 px down.
    EXPECT_NEAR(timeRt->localPosition().y, 920, 1e-3f);
    // World corners of an overlay canvas are in screen pixels. With pivot y = 1 the anchored
    // position is the top edge itself, so the height of 120 plays no part: 960 - 40 * 0.5 = 940.
    EXPECT_NEAR(timeRt->GetWorldCorners()[1].y, 940, 1e-3f);
    Text* text = timeGo->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "60");
    EXPECT_EQ(text->fontSize(), 96);
    EXPECT_EQ(text->alignment(), TextAnchor::MiddleCenter);
    EXPECT_FALSE(text->raycastTarget());
    EXPECT_TRUE(text->resizeTextForBestFit());
    EXPECT_EQ(text->resizeTextMaxSize(), 120);
    EXPECT_EQ(text->color(), Color(1, 0, 0, 1));

    GameObject* panel = canvasRt->Find("Panel")->gameObject();
    Image* bg = panel->GetComponent<Image>();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->type(), Image::Type::Filled);
    EXPECT_FLOAT_EQ(bg->fillAmount(), 0.25f);
    EXPECT_TRUE(bg->preserveAspect());
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->alpha(), 0.5f);
    // Anchors from 0 to 1 with a zero sizeDelta stretch the panel over its parent, so its width is
    // the canvas's 1080 units and not the 540 pixels of the screen.
    EXPECT_NEAR(RectTransform::Of(panel)->rect().width, 1080, 1e-3f);

    RawImage* raw = canvasRt->Find("Raw")->gameObject()->GetComponent<RawImage>();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->uvRect(), (Rect{0, 0, 0.5f, 1}));

    auto* es = GameObject::Find("EventSystem2")->GetComponent<EventSystem>();
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(es->pixelDragThreshold, 4);
}

TEST_F(UISceneTest, ButtonMessageCallsReachTheirTarget) {
    Screen::SetSize(540, 960);
    GameObject* canvasGo = Load(json::parse(kHud));
    ASSERT_NE(canvasGo, nullptr);
    GameObject* panel = canvasGo->transform()->Find("Panel")->gameObject();
    std::vector<std::string> got;
    auto* receiver = panel->GetComponent<CanvasGroup>();
    // The scene file names only the target object, and the handler sits on one of its components,
    // so this also checks that the call gets from the object to a component that registered the
    // message.
    receiver->RegisterMessage("OnNext", [&got](const std::string& arg) { got.push_back(arg); });
    Button* next = canvasGo->transform()->Find("Panel/Next")->gameObject()->GetComponent<Button>();
    ASSERT_NE(next, nullptr);
    int codeClicks = 0;
    next->onClick += [&codeClicks] { ++codeClicks; };

    // The button's centre: 600 canvas units below the middle, at scale 0.5.
    Vector2 onButton(270, 480 - 300);
    Click(onButton);
    EXPECT_EQ(got, std::vector<std::string>{"go"});
    EXPECT_EQ(codeClicks, 1);

    // The two ways of switching the button off are tried apart: first its own flag with the group
    // on, then the group's flag with the button's own back on. Either must be enough to stop a
    // click, so the count stays at 1.
    next->SetInteractable(false);
    Click(onButton);
    panel->GetComponent<CanvasGroup>()->SetInteractable(false);
    next->SetInteractable(true);
    Click(onButton);
    EXPECT_EQ(codeClicks, 1);
    Frames(1);
    // The button's own flag is true again here, so the disabled tint can only come from the
    // CanvasGroup on its parent.
    EXPECT_EQ(next->GetComponent<Image>()->tintColor(), next->colors.disabledColor);
}

TEST_F(UISceneTest, ButtonTintFollowsHoverAndPress) {
    Canvas* canvas = MakeCanvas("C");
    Image* img = MakeImage("B", canvas->transform(), {0, 0}, {100, 100});
    Button* button = img->gameObject()->AddComponent<Button>();
    EXPECT_EQ(img->tintColor(), button->colors.normalColor);
    Move(At({0, 0}));
    EXPECT_EQ(img->tintColor(), button->colors.highlightedColor);
    Down(At({0, 0}));
    EXPECT_EQ(img->tintColor(), button->colors.pressedColor);
    // The release comes before the move, so the pointer leaves a button that is no longer pressed.
    // The image reaches 50 units from its centre, which puts (300, 300) well outside it.
    Up(At({0, 0}));
    Move(At({300, 300}));
    EXPECT_EQ(img->tintColor(), button->colors.normalColor);
}

TEST_F(UISceneTest, EventTriggerEntriesRunCallbacksAndMessages) {
    json scene = json::parse(R"({"objects": [
      {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}],
       "children": [{"name": "Pad", "transform": {"type": "RectTransform", "sizeDelta": [200, 200]},
                     "components": [{"type": "Image"},
                                    {"type": "EventTrigger", "triggers": [
                                      {"eventID": "PointerDown",
                                     "calls": [{"target": {"ref": "Canvas"}, "message": "Hit", "arg": "down"}]},
                                      {"eventID": "PointerClick",
                                     "calls": [{"target": {"ref": "Canvas"}, "message": "Hit", "arg": "click"}]}]}]}]},
      {"name": "EventSystem", "components": [{"type": "EventSystem"}]}]})");
    GameObject* canvasGo = Load(scene);
    ASSERT_NE(canvasGo, nullptr);
    std::vector<std::string> got;
    canvasGo->GetComponent<Canvas>()->RegisterMessage("Hit", [&got](const std::string& a) { got.push_back(a); });
    auto* trigger = canvasGo->transform()->Find("Pad")->gameObject()->GetComponent<EventTrigger>();
    ASSERT_NE(trigger, nullptr);
    ASSERT_EQ(trigger->triggers.size(), 2u);
    // An entry added from code writes to the same list as the two from the file, so the final
    // comparison checks the order across both kinds: the up event runs before the click that the
    // release completes.
    trigger->AddTrigger(EventTriggerType::PointerUp).callback += [&got](BaseEventData&) { got.push_back("up"); };
    Click(At({0, 0}));
    EXPECT_EQ(got, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(UISceneTest, MalformedUIFieldsFailTheLoadWithAReason) {
    struct Case {
        const char* name;
        const char* component;
        const char* fragment;
    };
    // Each row holds one component with a single bad field, and the fragment is the field name
    // that the logged error must mention.
    const Case cases[] = {
        {"unknown render mode", R"({"type": "Canvas", "renderMode": "Sideways"})", "renderMode"},
        {"unknown alignment", R"({"type": "Text", "alignment": "Somewhere"})", "alignment"},
        {"bad trigger", R"({"type": "EventTrigger", "triggers": [{"eventID": "Wiggle"}]})", "eventID"},
        {"bad message call", R"({"type": "Button", "onClick": [{"message": 3}]})", "onClick"},
        {"bad sprite field", R"({"type": "Image", "sprite": 12})", "sprite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, made before the load, keeps an error logged for one case
        // from satisfying the check of the next.
        LogCapture capture;
        json scene = json::parse(std::string(R"({"objects": [{"name": "Bad", "transform": {"type": "RectTransform"},
                                                 "components": [)") +
                                 c.component + "]}]}");
        SceneManager::RegisterSceneJson(c.name, scene);
        SceneManager::LoadScene(c.name);
        Frames(1);
        // One bad component field keeps the whole object out of the scene; it is not created with
        // a default value in place of the bad one.
        EXPECT_EQ(GameObject::Find("Bad"), nullptr);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.fragment));
    }
}

}  // namespace
