// The match scene's cached object accessors: one search per living object, fresh searches for missing and
// destroyed ones, components re-fetched from a replacement, and the generated file kept up to date.
#include <gmock/gmock.h>
#include "SourceDirs.h"

#include <cstdlib>
#include <string>

#include "TestWorld.h"
#include "match/GameSceneAccessors.h"

using namespace eng;

namespace {

// Adds nothing to the accessors: it lets the tests attach them as a component of their own, with a
// small hand-built hierarchy in place of the match scene.
class SceneWithAccessors : public GameSceneAccessors {};

// Builds a root that carries the accessors, with UI, Canvas and a Login button below it. An
// accessor looks for an object by name among the root's descendants and keeps what it found while
// that object lives, and the component accessors go through the same object. The tests therefore
// rename, add or destroy objects between two calls and see from the second answer whether it came
// from the kept object or from a new search.
class Accessors : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        root = GameObject::Create("GameScene");
        scene = root->AddComponent<SceneWithAccessors>();
        // This plain object puts the canvas two levels below the root, so a search of direct
        // children alone would miss it.
        GameObject* ui = GameObject::Create("UI", root->transform());
        canvas = RectTransform::CreateUIObject("Canvas", ui->transform());
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        canvas->AddComponent<GraphicRaycaster>();
        login = MakeButton("Login");
    }
    // Gives the button the component kinds that the Login and ClearLog accessors ask for, so a
    // null from one of them means that the object was not found.
    GameObject* MakeButton(const char* name) {
        GameObject* go = RectTransform::CreateUIObject(name, canvas->transform());
        go->AddComponent<CanvasRenderer>();
        go->AddComponent<Image>();
        go->AddComponent<CustomButton>();
        return go;
    }
    GameObject* root = nullptr;
    SceneWithAccessors* scene = nullptr;
    GameObject* canvas = nullptr;
    GameObject* login = nullptr;
};

TEST_F(Accessors, RootAccessorsAreTheControllersOwnObject) {
    EXPECT_EQ(scene->ccGameScene(), root);
    // Both spellings lead to the same transform; the generated set has one for the object and one
    // for its Transform component.
    EXPECT_EQ(scene->ccGameSceneTransform(), root->transform());
    EXPECT_EQ(scene->ccGameScene_Transform(), root->transform());
}

TEST_F(Accessors, AFoundObjectIsSearchedForOnlyOnce) {
    EXPECT_EQ(scene->ccCanvas(), canvas) << "found among all descendants";
    canvas->SetName("Renamed");  // a second search by name would now fail
    EXPECT_EQ(scene->ccCanvas(), canvas);
    // The component accessors work after the renaming too, because they start from the kept object
    // and not from its name.
    EXPECT_EQ(scene->ccCanvas_Canvas(), canvas->GetComponent<Canvas>());
    EXPECT_EQ(scene->ccCanvas_CanvasScaler(), canvas->GetComponent<CanvasScaler>());
    EXPECT_EQ(scene->ccCanvas_GraphicRaycaster(), canvas->GetComponent<GraphicRaycaster>());
    EXPECT_EQ(scene->ccCanvas_RectTransform(), RectTransform::Of(canvas));
    EXPECT_EQ(scene->ccCanvasTransform(), canvas->transform());
}

TEST_F(Accessors, AMissingObjectIsSearchedForOnEveryAccessAndItsKindsAreNull) {
    // Each of these calls fails, and none of the failures may be remembered, or the button made
    // below would stay invisible.
    EXPECT_EQ(scene->ccClearLog(), nullptr);
    EXPECT_EQ(scene->ccClearLogTransform(), nullptr);
    EXPECT_EQ(scene->ccClearLog_RectTransform(), nullptr);
    EXPECT_EQ(scene->ccClearLog_CanvasRenderer(), nullptr);
    EXPECT_EQ(scene->ccClearLog_Image(), nullptr);
    EXPECT_EQ(scene->ccClearLog_CustomButton(), nullptr);
    GameObject* late = MakeButton("ClearLog");
    EXPECT_EQ(scene->ccClearLog(), late);
    EXPECT_EQ(scene->ccClearLog_CustomButton(), late->GetComponent<CustomButton>());
}

TEST_F(Accessors, AComponentTheObjectLacksIsNullAndAskedAgainLater) {
    // An object named Text without a Text component: the object is found, the component is not.
    GameObject* text = RectTransform::CreateUIObject("Text", canvas->transform());
    EXPECT_EQ(scene->ccText_Text(), nullptr);
    auto* label = text->AddComponent<Text>();
    // The earlier null was not kept, so a component added later is seen without a new object.
    EXPECT_EQ(scene->ccText_Text(), label);
    EXPECT_EQ(scene->ccLogin_Image(), login->GetComponent<Image>()) << "kinds are asked of the object itself";
}

TEST_F(Accessors, ADestroyedObjectIsReplacedByAFreshSearchAndItsComponentsRefetched) {
    // Asked for before the destruction so that the object, its transform and its button are
    // already kept when they become stale.
    auto* oldButton = scene->ccLogin_CustomButton();
    ASSERT_EQ(scene->ccLoginTransform(), login->transform());
    ASSERT_EQ(oldButton, login->GetComponent<CustomButton>());
    Object::Destroy(login);
    // Destroy takes effect with the frame, not at the call, so the accessors can only be expected
    // to see the loss after one.
    Frames(1);
    EXPECT_EQ(scene->ccLogin(), nullptr);
    EXPECT_EQ(scene->ccLogin_CustomButton(), nullptr);
    // Same name, different object: the components must now come from this one and not from what
    // was kept for the old button.
    GameObject* again = MakeButton("Login");
    EXPECT_EQ(scene->ccLogin(), again);
    EXPECT_EQ(scene->ccLogin_CustomButton(), again->GetComponent<CustomButton>());
    EXPECT_EQ(scene->ccLoginTransform(), again->transform());
}

TEST_F(Accessors, EveryKindOfTheTableIsReachable) {
    // One object for each component kind that the other tests leave out, named as the accessor
    // expects and holding just the components asked for.
    GameObject* ads = RectTransform::CreateUIObject("AdsTag", canvas->transform());
    auto* field = ads->AddComponent<InputField>();
    GameObject* grid = RectTransform::CreateUIObject("GameObject", canvas->transform());
    auto* layout = grid->AddComponent<GridLayoutGroup>();
    GameObject* viewport = RectTransform::CreateUIObject("Viewport", canvas->transform());
    auto* mask = viewport->AddComponent<Mask>();
    GameObject* temp = RectTransform::CreateUIObject("tempImage", canvas->transform());
    auto* raw = temp->AddComponent<RawImage>();
    // Placed directly below the root, as the accessors also serve objects outside the canvas, but
    // not ones outside the root.
    GameObject* events = GameObject::Create("EventSystem", root->transform());
    auto* es = events->AddComponent<EventSystem>();
    auto* module = events->AddComponent<StandaloneInputModule>();
    GameObject* art = GameObject::Create("Art3D", root->transform());
    EXPECT_EQ(scene->ccAdsTag_InputField(), field);
    EXPECT_EQ(scene->ccGameObject_GridLayoutGroup(), layout);
    EXPECT_EQ(scene->ccViewport_Mask(), mask);
    // An accessor's name is "cc" followed by the object's name as spelt, so a small first letter
    // stays small.
    EXPECT_EQ(scene->cctempImage_RawImage(), raw);
    EXPECT_EQ(scene->ccEventSystem_EventSystem(), es);
    EXPECT_EQ(scene->ccEventSystem_StandaloneInputModule(), module);
    EXPECT_EQ(scene->ccEventSystem_Transform(), events->transform());
    EXPECT_EQ(scene->ccArt3D_Transform(), art->transform());
    EXPECT_EQ(scene->ccArt3D_Transform(), scene->ccArt3DTransform());
    EXPECT_EQ(scene->ccauthenticated(), nullptr) << "names keep their own case";
}

TEST(GeneratedAccessors, TheCommittedFilesMatchTheGeneratorsTable) {
    // The assets directory lies directly in the project root, which the generator needs to find
    // its files.
    const std::string root = std::string(MR_SOURCE_ASSETS_DIR) + "/..";
    // Without a working python3 the comparison cannot be made, so the test is skipped and not
    // failed. The output is discarded because only the exit status counts.
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string cmd = "python3 " + root + "/tools/gen_accessors.py --check --root " + root;
    // With --check the result comes back as the exit status: anything but 0 fails the test, and
    // the message names the command that brings the files up to date.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "run: python3 tools/gen_accessors.py";
}

}  // namespace
