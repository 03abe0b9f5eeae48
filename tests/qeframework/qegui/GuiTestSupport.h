#pragma once
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"

#include <gtest/gtest.h>
#include <vector>

namespace VeTest
{
// A GUI space of half height 1 and aspect 2 (x from -2 to 2, y from -1 to 1) over 200 x 100
// pixels at 72 DPI: a point is a pixel, 0.02 GUI units.
inline GuiViewport TestViewport()
{
    GuiViewport v;
    v.halfHeight = 1.0f;
    v.aspect = 2.0f;
    v.widthPixels = 200;
    v.heightPixels = 100;
    v.pointScaleX = 1.0f;
    v.pointScaleY = 1.0f;
    return v;
}

// The four zero rules with which a root fills the GUI space (what the loader gives a document).
inline void FillParent(GuiElement& root)
{
    for (auto r : {LayoutRule::Left, LayoutRule::Top, LayoutRule::Right, LayoutRule::Bottom})
        root.AddLayoutRule(r, LayoutRule::Abs, 0);
}

// Every GUI event that reaches the receivers, in order.
struct GuiEventLog : EventReceiver<Qe::BasicEvents::GUIAction>,
                     EventReceiver<Qe::BasicEvents::GUIHover>,
                     EventReceiver<Qe::BasicEvents::GUIPress>
{
    explicit GuiEventLog(Qe::EventManager& manager, uint64_t mask = Qe::AllChannels)
    {
        manager.AddListener<Qe::BasicEvents::GUIAction>(this, mask);
        manager.AddListener<Qe::BasicEvents::GUIHover>(this, mask);
        manager.AddListener<Qe::BasicEvents::GUIPress>(this, mask);
    }
    void OnEvent(const Qe::BasicEvents::GUIAction& e) override { actions.push_back(e); }
    void OnEvent(const Qe::BasicEvents::GUIHover& e) override { hovers.push_back(e); }
    void OnEvent(const Qe::BasicEvents::GUIPress& e) override { presses.push_back(e); }
    void Clear()
    {
        actions.clear();
        hovers.clear();
        presses.clear();
    }
    std::vector<Qe::BasicEvents::GUIAction> actions;
    std::vector<Qe::BasicEvents::GUIHover> hovers;
    std::vector<Qe::BasicEvents::GUIPress> presses;
};

// A root filling the test viewport, taking the pointer input of its event manager, with a log
// of the GUI events: the tree a widget test puts its widget in.
struct InputRoot
{
    InputRoot() { FillParent(root); }
    // Adds the widget, lays the tree out and takes input.
    void Attach(GuiElement* widget)
    {
        root.AddChild(widget);
        Layout();
        root.RegisterInput(&manager, 1);
    }
    void Layout() { root.Layout(TestViewport(), 0.016f, true); }
    Qe::EventManager manager;
    GuiEventLog log{manager};
    GuiElement root;
};

// Synthetic pointer input as the owners of input deliver it, on one mask.
struct Pointer
{
    uint64_t mask = 1;
    int32_t index = 0;
    void Move(float x, float y)
    {
        GuiCursorEvent e{x, y, index};
        DeliverGuiCursor(e, mask);
    }
    bool Press()
    {
        GuiButtonEvent e{true, false, index};
        DeliverGuiButton(e, mask);
        return e.consumed;
    }
    void Release()
    {
        GuiButtonEvent e{false, false, index};
        DeliverGuiButton(e, mask);
    }
    void Click(float x, float y)
    {
        Move(x, y);
        Press();
        Release();
    }
    void Scroll(float delta, bool requireHover = true)
    {
        GuiScrollEvent e{delta, requireHover, index};
        DeliverGuiScroll(e, mask);
    }
};

// The rectangle of an element as (left, top, right, bottom).
inline void ExpectRect(const GuiElement& e, glm::vec4 expected, float tolerance = 1e-5f)
{
    const glm::vec4 r = e.GetRect();
    EXPECT_NEAR(r.x, expected.x, tolerance) << e.GetName() << " left";
    EXPECT_NEAR(r.y, expected.y, tolerance) << e.GetName() << " top";
    EXPECT_NEAR(r.z, expected.z, tolerance) << e.GetName() << " right";
    EXPECT_NEAR(r.w, expected.w, tolerance) << e.GetName() << " bottom";
}
} // namespace VeTest
