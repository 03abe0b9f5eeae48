#include "GuiTestSupport.h"

#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/Histogram.h"

#include <memory>

using VeTest::GuiEventLog;
using VeTest::Pointer;
using VeTest::TestViewport;

namespace
{
// A root over the test viewport with one widget at (-1, 0.5)-(0, -0.5) unless told.
template <typename Widget> struct Tree : VeTest::InputRoot
{
    template <typename... Args> explicit Tree(Args&&... args)
    {
        widget = new Widget(std::forward<Args>(args)...);
        widget->SetNameAndAction("widget", nullptr);
        widget->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 1.0f);
        widget->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1.0f);
        widget->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.5f);
        widget->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 1.0f);
        Attach(widget);
    }
    Widget* widget = nullptr;
};
} // namespace

TEST(Button, HoverPressAndReleaseSendTheirEvents)
{
    Tree<Button> t("open", "file");
    Pointer p;
    p.Move(-0.5f, 0.0f);
    p.Move(-0.4f, 0.1f); // still inside: one hover only
    ASSERT_EQ(t.log.hovers.size(), 1u);
    EXPECT_EQ(t.log.hovers[0].text, "file");
    EXPECT_TRUE(t.log.hovers[0].hovered);
    p.Press();
    ASSERT_EQ(t.log.presses.size(), 1u);
    EXPECT_EQ(t.log.presses[0].action, "open");
    p.Release();
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_EQ(t.log.actions[0].action, "open");
    EXPECT_EQ(t.log.actions[0].argument, "file");
    EXPECT_TRUE(t.log.actions[0].ongoing);
    EXPECT_EQ(t.log.actions[0].pointer, 0);
    // Press, move off, release: no action, and leaving is reported.
    p.Press();
    p.Move(0.5f, 0.0f);
    p.Release();
    EXPECT_EQ(t.log.actions.size(), 1u);
    ASSERT_EQ(t.log.hovers.size(), 2u);
    EXPECT_FALSE(t.log.hovers[1].hovered);
    // The armed state is shared: press with pointer 0, release with pointer 1 over it.
    Pointer second{1, 1};
    p.Move(-0.5f, 0.0f);
    p.Press();
    second.Move(-0.5f, 0.0f);
    second.Release();
    ASSERT_EQ(t.log.actions.size(), 2u);
    EXPECT_EQ(t.log.actions[1].pointer, 1);
    // Another input source (mask 2) does not reach the tree.
    Pointer other{2, 0};
    other.Press();
    other.Release();
    EXPECT_EQ(t.log.actions.size(), 2u);
}

TEST(Button, DisabledAndUnregisteredButtonsStayQuiet)
{
    Tree<Button> t("a", "");
    Pointer p;
    t.widget->SetEnabled(false);
    p.Click(-0.5f, 0.0f);
    EXPECT_TRUE(t.log.hovers.empty());
    EXPECT_TRUE(t.log.actions.empty());
    t.widget->SetEnabled(true);
    t.root.UnregisterInput();
    p.Click(-0.5f, 0.0f);
    EXPECT_TRUE(t.log.actions.empty());
    // A clone is not registered.
    t.root.RegisterInput(&t.manager, 1);
    std::unique_ptr<GuiElement> copy(t.widget->CloneTree());
    p.Click(-0.5f, 0.0f);
    EXPECT_EQ(t.log.actions.size(), 1u);
    // A destroyed widget leaves the listener sets.
    delete t.root.RemoveChild(t.widget);
    p.Click(-0.5f, 0.0f);
    EXPECT_EQ(t.log.actions.size(), 1u);
}

TEST(CheckBox, TogglesOnReleaseOnly)
{
    Tree<CheckBox> t("toggle", "x");
    Pointer p;
    p.Move(-0.5f, 0.0f);
    p.Press();
    EXPECT_FALSE(t.widget->IsChecked());
    EXPECT_TRUE(t.log.presses.empty());
    p.Release();
    EXPECT_TRUE(t.widget->IsChecked());
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_TRUE(t.log.actions[0].checked);
    EXPECT_FALSE(t.log.actions[0].ongoing);
    EXPECT_TRUE(t.log.hovers.empty());
    p.Click(-0.5f, 0.0f);
    EXPECT_FALSE(t.widget->IsChecked());
    ASSERT_EQ(t.log.actions.size(), 2u);
    EXPECT_FALSE(t.log.actions[1].checked);
    // Greyed out: input blocked too.
    t.widget->SetEnabledAndLook(false);
    p.Click(-0.5f, 0.0f);
    EXPECT_EQ(t.log.actions.size(), 2u);
}

TEST(Draggable, FollowsThePointerUnlessAnotherTookThePress)
{
    Tree<Draggable> t("dragged");
    Pointer p;
    t.widget->SetPosition({-0.5f, 0.0f});
    t.Layout();
    p.Move(-0.5f, 0.0f);
    EXPECT_TRUE(p.Press()); // the press is consumed
    EXPECT_TRUE(t.widget->IsDragging());
    p.Move(-0.2f, 0.3f);
    EXPECT_EQ(t.widget->GetPosition(), glm::vec2(-0.2f, 0.3f));
    t.Layout();
    EXPECT_EQ(t.widget->GetCenter(), glm::vec2(-0.2f, 0.3f));
    p.Release();
    EXPECT_FALSE(t.widget->IsDragging());
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_EQ(t.log.actions[0].action, "dragged");
    EXPECT_EQ(t.log.actions[0].argument, "");

    // A draggable under one that consumed the press stays put.
    auto* top = new Draggable("top");
    top->SetNameAndAction("top", nullptr);
    top->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1.0f);
    top->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 1.0f);
    top->SetPosition({-0.2f, 0.3f});
    t.root.UnregisterInput();
    t.root.AddChild(top);
    t.root.RegisterInput(&t.manager, 1); // the new one hears input last
    t.Layout();
    // Re-register so that "top" hears the press first.
    t.widget->UnregisterInput();
    t.widget->RegisterInput(&t.manager, 1);
    p.Move(-0.2f, 0.3f);
    p.Press();
    EXPECT_TRUE(top->IsDragging());
    EXPECT_FALSE(t.widget->IsDragging());
}

TEST(DraggableWindow, ReportsPositionsAndEndsWhenLeft)
{
    Tree<DraggableWindow> t("move", "win");
    Pointer p;
    p.Move(-0.8f, 0.2f);
    EXPECT_TRUE(p.Press());
    p.Move(-0.6f, 0.1f);
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_TRUE(t.log.actions[0].ongoing);
    EXPECT_FLOAT_EQ(t.log.actions[0].valueA, -0.6f);
    EXPECT_FLOAT_EQ(t.log.actions[0].valueB, 0.1f);
    // Off the window: the drag ends with the last position inside.
    p.Move(0.5f, 0.1f);
    ASSERT_EQ(t.log.actions.size(), 2u);
    EXPECT_FALSE(t.log.actions[1].ongoing);
    EXPECT_FLOAT_EQ(t.log.actions[1].valueA, -0.6f);
    EXPECT_FALSE(t.widget->IsDragging(0));
    p.Release();
    EXPECT_EQ(t.log.actions.size(), 2u);
}

TEST(Histogram, ThresholdsKeepTheSmallerFirstAndClonesArePlain)
{
    Histogram h;
    EXPECT_EQ(h.GetValues().size(), 256u);
    h.SetXThresholds({0.8f, 0.2f});
    EXPECT_EQ(h.GetXThresholds(), glm::vec2(0.2f, 0.8f));
    h.SetXThresholds({0.1f, 0.9f});
    EXPECT_EQ(h.GetXThresholds(), glm::vec2(0.1f, 0.9f));
    h.SetValues(std::vector<glm::vec4>(3, glm::vec4(1)));
    h.SetName("hist");
    std::unique_ptr<GuiElement> copy(h.CloneTree());
    EXPECT_EQ(copy->GetName(), "hist");
    EXPECT_EQ(dynamic_cast<Histogram*>(copy.get()), nullptr);
}
