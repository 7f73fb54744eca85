// The data-first UI components: read from scene files, the input field's text rules, the grid layout, the mask.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "platform/ui/ExtraWidgets.h"
#include "platform/ui/RectTransformUtility.h"

using namespace eng;
using nlohmann::json;

namespace {

class ExtraWidgets : public test::WorldTest {
protected:
    // Wraps the given object JSON in a scene named "W", loads it and runs one frame before handing
    // back the first root object. The text must hold at least one object, since front() on an
    // empty list is undefined.
    GameObject* Load(const std::string& objects) {
        SceneManager::RegisterSceneJson("W", json::parse(R"({"name": "W", "objects": [)" + objects + "]}"));
        SceneManager::LoadScene("W");
        Frames(1);
        return SceneManager::GetActiveScene().GetRootGameObjects().front();
    }
};

TEST_F(ExtraWidgets, EveryComponentIsRegisteredAndReadsItsFields) {
    for (const char* t : {"CanvasRenderer", "GraphicRaycaster", "Mask", "InputField", "GridLayoutGroup",
                          "StandaloneInputModule"})
        EXPECT_TRUE(ComponentRegistry::Has(t)) << t;
    // Several values are out of range on purpose, so that reading them shows the correction: alpha
    // 2.0 ends at 1, a constraint count of 0 ends at 1, and "hello world" is cut to the five
    // characters of its limit. The input field refers to a Text on its own child, so that
    // reference can be resolved only once the child exists.
    GameObject* root = Load(R"({"name": "Root", "transform": {"type": "RectTransform", "sizeDelta": [300, 200]},
        "components": [
            {"type": "CanvasRenderer", "cullTransparentMesh": true, "alpha": 2.0},
            {"type": "GraphicRaycaster", "ignoreReversedGraphics": false, "blockingObjects": "ThreeD",
             "blockingMask": 5},
            {"type": "Mask", "showMaskGraphic": false},
            {"type": "GridLayoutGroup", "cellSize": [50, 40], "spacing": [2, 3], "padding": [1, 2, 3, 4],
             "startCorner": "LowerRight", "startAxis": "Vertical", "childAlignment": "MiddleCenter",
             "constraint": "FixedRowCount", "constraintCount": 0},
            {"type": "StandaloneInputModule", "submitButton": "Jump", "repeatDelay": 0.25, "forceModuleActive": true},
            {"type": "InputField", "text": "hello world", "characterLimit": 5, "contentType": "Password",
             "textComponent": {"ref": "./Label", "component": "Text"}}],
        "children": [{"name": "Label", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]})");
    auto* cr = root->GetComponent<CanvasRenderer>();
    EXPECT_TRUE(cr->cullTransparentMesh);
    EXPECT_EQ(cr->GetAlpha(), 1.0f) << "clamped";
    auto* rc = root->GetComponent<GraphicRaycaster>();
    EXPECT_FALSE(rc->ignoreReversedGraphics);
    EXPECT_EQ(rc->blockingObjects, GraphicRaycaster::BlockingObjects::ThreeD);
    EXPECT_EQ(rc->blockingMask, 5);
    EXPECT_FALSE(root->GetComponent<Mask>()->showMaskGraphic);
    auto* grid = root->GetComponent<GridLayoutGroup>();
    EXPECT_EQ(grid->cellSize, (Vector2{50, 40}));
    // The four padding numbers are read as left, right, top, bottom, so the last of 1, 2, 3, 4
    // lands in bottom.
    EXPECT_EQ(grid->padding.bottom, 4);
    EXPECT_EQ(grid->startCorner, GridLayoutGroup::Corner::LowerRight);
    EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::FixedRowCount);
    EXPECT_EQ(grid->constraintCount, 1) << "at least one row";
    auto* im = root->GetComponent<StandaloneInputModule>();
    EXPECT_EQ(im->submitButton, "Jump");
    EXPECT_TRUE(im->forceModuleActive);
    auto* field = root->GetComponent<InputField>();
    EXPECT_EQ(field->text(), "hello");
    // The stored text stays readable while the label gets one star per kept character: "hello"
    // gives five, not the eleven of the uncut text.
    EXPECT_EQ(field->textComponent->text(), "*****") << "shown masked";
}

TEST_F(ExtraWidgets, UnknownEnumerationValuesAreReported) {
    // Capturing has to start before the scene is loaded, because the bad value is reported while
    // the component is read.
    LogCapture log;
    SceneManager::RegisterSceneJson("Bad", json::parse(R"({"name": "Bad", "objects": [{"name": "X",
        "components": [{"type": "GridLayoutGroup", "startAxis": "Diagonal"}]}]})"));
    SceneManager::LoadScene("Bad");
    Frames(1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "startAxis"));
}

TEST_F(ExtraWidgets, InputFieldLimitsCountsCharactersAndReportsChanges) {
    GameObject* go = RectTransform::CreateUIObject("Field");
    GameObject* label = RectTransform::CreateUIObject("Label", go->transform());
    GameObject* hint = RectTransform::CreateUIObject("Hint", go->transform());
    auto* field = go->AddComponent<InputField>();
    field->textComponent = Ref<Text>(label->AddComponent<Text>());
    field->placeholder = Ref<Graphic>(hint->AddComponent<Text>());
    std::vector<std::string> changes;
    // The listener is attached while the field is still empty, so the list holds every change from
    // the first SetText on.
    field->onValueChanged.Add([&](std::string s) { changes.push_back(s); });
    Frames(1);
    EXPECT_TRUE(hint->activeSelf()) << "empty: the placeholder shows";

    field->characterLimit = 3;
    // Each of these characters takes three bytes in UTF-8. Four come in and three stay, which is
    // nine bytes; a limit counted in bytes would have kept just the first one.
    field->SetText("二三四五");
    EXPECT_EQ(field->text(), "二三四") << "the limit counts characters, not bytes";
    EXPECT_FALSE(hint->activeSelf());
    // This equals what the field already holds after the cut, so no second event may follow. The
    // one recorded entry also shows that listeners receive the shortened text, not the text passed
    // in.
    field->SetText("二三四");
    EXPECT_THAT(changes, ::testing::ElementsAre("二三四")) << "setting the same text again reports nothing";
    // Zero means no limit, so the next text goes in whole.
    field->characterLimit = 0;
    field->SetText("a\xff\xfe");
    EXPECT_EQ(field->text(), "a\xff\xfe") << "broken UTF-8 is kept as bytes";
    field->contentType = InputField::ContentType::Pin;
    // Bytes that do not form valid UTF-8 count as one character each: "a", 0xff and 0xfe give
    // three stars.
    EXPECT_EQ(field->DisplayText(), "***");
    std::string ended;
    field->onEndEdit.Add([&](std::string s) { ended = s; });
    field->EndEdit();
    // Listeners get the real text here, even though the Pin content type shows it as stars.
    EXPECT_EQ(ended, "a\xff\xfe");
}

TEST_F(ExtraWidgets, GridPlacesActiveChildrenInCellsFromTheStartCorner) {
    GameObject* go = RectTransform::CreateUIObject("Grid");
    RectTransform::Of(go)->SetSizeDelta({230, 300});
    auto* grid = go->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 5};
    // Order is left, right, top, bottom: 10 on the left and 20 at the top.
    grid->padding = {10, 0, 20, 0};
    std::vector<RectTransform*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(RectTransform::Of(RectTransform::CreateUIObject("c", go->transform())));
    kids[2]->gameObject()->SetActive(false);  // left out of the layout
    grid->SetLayout();
    // Columns come from the width: 10 + 100 + 10 + 100 = 220 fits in 230, a third cell does not.
    // Rows come from the active children: three of them in two columns need two rows.
    int cols = 0, rows = 0;
    grid->CellCounts(cols, rows);
    EXPECT_EQ(cols, 2) << "two 100-wide cells and a 10 gap fit 230 - 10 of padding";
    EXPECT_EQ(rows, 2);
    // Positions of the cell centres from the upper-left corner (y downward negative).
    struct Want { int kid; Vector2 pos; } want[] = {{0, {60, -45}}, {1, {170, -45}}, {3, {60, -100}}};
    // The second column's centre is at 10 + 100 + 10 + 50 = 170, the second row's at 20 + 50 + 5 +
    // 25 = 100 below the top. Child 3 takes the third cell, because the inactive child 2 leaves no
    // gap.
    for (const Want& w : want) {
        EXPECT_EQ(kids[w.kid]->anchoredPosition(), w.pos) << "child " << w.kid;
        EXPECT_EQ(kids[w.kid]->sizeDelta(), (Vector2{100, 50}));
        // The grid sets the anchors of its children itself, to the parent's upper-left corner; the
        // expected positions are measured from there.
        EXPECT_EQ(kids[w.kid]->anchorMin(), (Vector2{0, 1}));
    }
    grid->startCorner = GridLayoutGroup::Corner::UpperRight;
    grid->SetLayout();
    EXPECT_EQ(kids[0]->anchoredPosition(), (Vector2{170, -45})) << "mirrored from the right";
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    // The fixed count wins over the width, which has room for two columns. The third row's centre
    // is then 20 + 2 * (50 + 5) + 25 = 155 below the top.
    grid->constraintCount = 1;
    grid->startCorner = GridLayoutGroup::Corner::UpperLeft;
    grid->SetLayout();
    EXPECT_EQ(kids[3]->anchoredPosition(), (Vector2{60, -155}))
        << "one column: the third active child is the third row";
}

TEST_F(ExtraWidgets, MaskTakesRaysOnlyInsideItsRectangle) {
    Screen::SetSize(400, 400);
    GameObject* go = RectTransform::CreateUIObject("Viewport");
    // With no camera given, screen points and world positions coincide, so the mask covers 150 to
    // 250 on both axes.
    go->transform()->SetPosition({200, 200, 0});
    RectTransform::Of(go)->SetSizeDelta({100, 100});
    auto* mask = go->AddComponent<Mask>();
    EXPECT_TRUE(mask->IsRaycastLocationValid({200, 200}, nullptr));
    EXPECT_FALSE(mask->IsRaycastLocationValid({10, 10}, nullptr));
    mask->SetEnabled(false);
    EXPECT_TRUE(mask->IsRaycastLocationValid({10, 10}, nullptr)) << "a disabled mask lets everything through";
    // The size is set through a static call and belongs to no object of this test, so 400 x 400 is
    // not left behind for tests that run later.
    Screen::SetSize(540, 960);
}

}  // namespace
