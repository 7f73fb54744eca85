// Shared fixture and helpers of the UI tests: canvases, images, event recorders and a small camera.
#pragma once

#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace uitest {

using namespace eng;

/// Writes "<object>:<event>" lines for the pointer events it gets.
class ClickRecorder : public Component,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler,
                      public IPointerEnterHandler,
                      public IPointerExitHandler {
public:
    explicit ClickRecorder(std::vector<std::string>* log = nullptr) : mLog(log) {}
    void OnPointerDown(PointerEventData& e) override { Note("down"); }
    void OnPointerUp(PointerEventData& e) override { Note("up"); }
    void OnPointerClick(PointerEventData& e) override { Note("click"); }
    void OnPointerEnter(PointerEventData& e) override { Note("enter"); }
    void OnPointerExit(PointerEventData& e) override { Note("exit"); }
    std::vector<std::string>* mLog;

protected:
    void Note(const char* what) {
        if (mLog) mLog->push_back(GetName() + ":" + what);
    }
};

/// Also takes drags (and drops, scrolls), recording the pointer position of drag events.
class DragRecorder : public ClickRecorder,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler {
public:
    using ClickRecorder::ClickRecorder;
    void OnInitializePotentialDrag(PointerEventData& e) override { Note("init"); }
    void OnBeginDrag(PointerEventData& e) override {
        Note("begin");
        positions.push_back(e.position);
    }
    void OnDrag(PointerEventData& e) override {
        Note("drag");
        positions.push_back(e.position);
        deltaSum += e.delta;
    }
    void OnEndDrag(PointerEventData& e) override { Note("end"); }
    void OnDrop(PointerEventData& e) override { Note("drop"); }
    void OnScroll(PointerEventData& e) override { Note("scroll"); }
    std::vector<Vector2> positions;
    Vector2 deltaSum;
};

/// An orthographic camera looking along +z from its transform's position (no rotation), covering the
/// screen: enough of a camera for the canvas and conversion tests.
class OrthoTestCamera : public Component, public IUICamera {
public:
    float size = 5.0f;
    Vector3 WorldToScreenPoint(Vector3 w) const override {
        Vector3 l = w - transform()->position();
        float W = float(Screen::width()), H = float(Screen::height());
        float halfW = size * W / H;
        return {(l.x / halfW * 0.5f + 0.5f) * W, (l.y / size * 0.5f + 0.5f) * H, l.z};
    }
    Vector3 ScreenToWorldPoint(Vector3 s) const override {
        float W = float(Screen::width()), H = float(Screen::height());
        return ViewportToWorldPoint(Vector3(s.x / W, s.y / H, s.z));
    }
    Vector3 ViewportToWorldPoint(Vector3 v) const override {
        float W = float(Screen::width()), H = float(Screen::height());
        float halfW = size * W / H;
        return transform()->position() + Vector3((v.x * 2 - 1) * halfW, (v.y * 2 - 1) * size, v.z);
    }
    bool orthographic() const override { return true; }
    float orthographicSize() const override { return size; }
    void SetOrthographicSize(float s) override { size = s; }
    Rect pixelRect() const override { return Rect{0, 0, float(Screen::width()), float(Screen::height())}; }
};

/// A fresh world with a 1080 x 1920 screen, an event system and (on request) an overlay canvas at scale 1.
class UITest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        Screen::SetSize(1080, 1920);
        Input::Reset();
        eventSystem = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Input::Reset();
        Screen::SetSize(540, 960);
        test::WorldTest::TearDown();
    }

    /// An overlay canvas (optionally with a scaler to 1080 x 1920).
    Canvas* MakeCanvas(const std::string& name, int sortingOrder = 0, bool scaler = false) {
        GameObject* go = RectTransform::CreateUIObject(name);
        if (scaler) go->AddComponent<CanvasScaler>();
        Canvas* c = go->AddComponent<Canvas>();
        c->SetSortingOrder(sortingOrder);
        return c;
    }

    /// An image centred at `center` (parent space, centre anchors) of `size`.
    Image* MakeImage(const std::string& name, Transform* parent, Vector2 center, Vector2 size) {
        GameObject* go = RectTransform::CreateUIObject(name, parent);
        auto* rt = RectTransform::Of(go);
        rt->SetAnchoredPosition(center);
        rt->SetSizeDelta(size);
        return go->AddComponent<Image>();
    }

    /// A canvas-space point (scale 1, origin at the canvas centre) as a screen point.
    static Vector2 At(Vector2 canvasPoint) { return {540 + canvasPoint.x, 960 + canvasPoint.y}; }

    void Down(Vector2 p) {
        Input::FeedPointerDown(0, p);
        Frames(1);
    }
    void Move(Vector2 p) {
        Input::FeedPointerMove(p);
        Frames(1);
    }
    void Up(Vector2 p) {
        Input::FeedPointerUp(0, p);
        Frames(1);
    }
    void Click(Vector2 p) {
        Down(p);
        Up(p);
    }

    EventSystem* eventSystem = nullptr;
    std::vector<std::string> log;
};

}  // namespace uitest
