#include "GuiTestSupport.h"

#include "qeframework/qegui/Label.h"

#include <memory>

using VeTest::ExpectRect;
using VeTest::TestViewport;

namespace
{
struct RuleCase
{
    const char* name;
    std::vector<LayoutRule> rules;
    glm::vec4 rect; // left, top, right, bottom
};

class CountingActor : public GuiActor
{
public:
    explicit CountingActor(int* updates) : m_updates(updates) {}
    void Update(float, RenderProxy&, glm::vec2& halfSize, glm::vec2&, bool hovered, bool,
                bool) override
    {
        ++*m_updates;
        if (hovered)
            halfSize *= 2.0f;
    }
    GuiActor* Clone() const override { return new CountingActor(m_updates); }
    int* m_updates;
};
} // namespace

TEST(GuiLayout, RulesGiveTheRectanglesTheyImply)
{
    using R = LayoutRule;
    // The root spans (-2, 1) to (2, -1); 0.02 GUI units per pixel, a point is a pixel.
    const RuleCase cases[] = {
        {"left rel + width",
         {{R::Left, R::Rel, 10}, {R::Width, R::Abs, 0.5f}},
         {-1.6f, 0, -1.1f, 0}},
        {"width ignored with both edges",
         {{R::Left, R::Rel, 10}, {R::Width, R::Abs, 0.5f}, {R::Right, R::Abs, 0.2f}},
         {-1.6f, 0, 1.8f, 0}},
        {"height + constAspect from 0",
         {{R::Height, R::Rel, 50}, {R::ConstAspect, R::Abs, 2}},
         {0, 1, 2, 0}},
        {"width then cleft",
         {{R::Width, R::Abs, 1}, {R::CenterLeft, R::Rel, 50}},
         {-0.5f, 0, 0.5f, 0}},
        {"cleft then width",
         {{R::CenterLeft, R::Rel, 50}, {R::Width, R::Abs, 1}},
         {-0.5f, 0, 0.5f, 0}},
        {"top pt + height pt", {{R::Top, R::Pt, 10}, {R::Height, R::Pt, 20}}, {0, 0.8f, 0, 0.4f}},
        {"bottom + height",
         {{R::Bottom, R::Abs, 0.1f}, {R::Height, R::Abs, 0.3f}},
         {0, -0.6f, 0, -0.9f}},
        {"right + width rel",
         {{R::Right, R::Abs, 0.5f}, {R::Width, R::Rel, 25}},
         {0.5f, 0, 1.5f, 0}},
        {"ctop", {{R::CenterTop, R::Rel, 50}, {R::Height, R::Abs, 0.4f}}, {0, 0.2f, 0, -0.2f}},
        {"cbottom",
         {{R::Height, R::Abs, 0.2f}, {R::CenterBottom, R::Abs, 0.5f}},
         {0, -0.4f, 0, -0.6f}},
        {"cright pt", {{R::Width, R::Pt, 40}, {R::CenterRight, R::Pt, 20}}, {1.2f, 0, 2.0f, 0}},
        {"constAspect below a top edge",
         {{R::Top, R::Abs, 0.2f},
          {R::ConstAspect, R::Abs, 2},
          {R::Left, R::Abs, 0.1f},
          {R::Right, R::Abs, 0.1f}},
         {-1.9f, 0.8f, 1.9f, -1.1f}},
        {"later rule of a kind wins",
         {{R::Left, R::Abs, 0.1f}, {R::Left, R::Abs, 0.3f}, {R::Width, R::Abs, 1}},
         {-1.7f, 0, -0.7f, 0}},
        {"kind 0 ignored",
         {{R::Other, R::Abs, 5}, {R::Top, R::Abs, 0}, {R::Bottom, R::Abs, 0}},
         {0, 1, 0, -1}},
        {"no rules: a point at the parent's origin", {}, {0, 0, 0, 0}},
    };
    for (const RuleCase& c : cases)
    {
        GuiElement root;
        VeTest::FillParent(root);
        auto* child = new GuiElement();
        child->SetName(c.name);
        for (const auto& rule : c.rules)
            child->AddLayoutRule(rule.kind, rule.unit, rule.value);
        root.AddChild(child);
        root.Layout(TestViewport(), 0.016f, true);
        ExpectRect(*child, c.rect);
    }
}

TEST(GuiLayout, NestedRulesAndPointScale)
{
    GuiElement root;
    VeTest::FillParent(root);
    auto* panel = new GuiElement();
    panel->AddLayoutRule(LayoutRule::Left, LayoutRule::Rel, 25);
    panel->AddLayoutRule(LayoutRule::Right, LayoutRule::Rel, 25);
    panel->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel, 10);
    panel->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Rel, 10);
    auto* inner = new GuiElement();
    inner->AddLayoutRule(LayoutRule::Width, LayoutRule::Rel, 50);
    inner->AddLayoutRule(LayoutRule::CenterLeft, LayoutRule::Rel, 50);
    inner->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, 10);
    inner->AddLayoutRule(LayoutRule::Height, LayoutRule::Pt, 10);
    panel->AddChild(inner);
    root.AddChild(panel);
    GuiViewport viewport = TestViewport();
    root.Layout(viewport, 0.0f, true);
    ExpectRect(*panel, {-1.0f, 0.8f, 1.0f, -0.8f});
    ExpectRect(*inner, {-0.5f, 0.6f, 0.5f, 0.4f});
    EXPECT_EQ(inner->GetClipRect(), glm::vec4(-2, 1, 2, -1));
    EXPECT_NEAR(inner->GetDimensionsInPixels().x, 25.0f, 1e-4);
    // At 144 DPI a point is two pixels.
    viewport.pointScaleX = viewport.pointScaleY = 0.5f;
    root.Layout(viewport, 0.0f, true);
    ExpectRect(*inner, {-0.5f, 0.4f, 0.5f, 0.0f});
    // The corner measured from the top-left of the GUI space.
    EXPECT_NEAR(inner->GetScreenOffset().x, 1.5f, 1e-5);
    EXPECT_NEAR(inner->GetScreenOffset().y, 1.0f, 1e-5);
}

TEST(GuiTree, FindRemoveCloneAndIterate)
{
    auto root = std::make_unique<GuiElement>();
    root->SetName("root");
    auto* a = new GuiElement();
    a->SetName("a");
    auto* b = new GuiElement();
    b->SetName("twin");
    auto* deep = new GuiElement();
    deep->SetName("twin");
    a->AddChild(deep);
    root->AddChild(a);
    root->AddChild(b);
    EXPECT_EQ(root->FindChild("root"), root.get());
    EXPECT_EQ(root->FindChild("twin"), deep); // pre-order: a's subtree before b
    EXPECT_EQ(root->FindChild("none"), nullptr);
    EXPECT_FALSE(a->IsRoot());

    EXPECT_EQ(root->RemoveChildByName("root"), nullptr); // never itself
    std::unique_ptr<GuiElement> removed(root->RemoveChildByName("twin"));
    EXPECT_EQ(removed.get(), deep);
    EXPECT_EQ(a->GetChildCount(), 0u);
    EXPECT_EQ(root->FindChild("twin"), b);
    EXPECT_EQ(root->RemoveChild(removed.get()), nullptr);

    // ForEachChild walks a copy: the function may change the list.
    int visited = 0;
    root->ForEachChild(
        [&](GuiElement* child)
        {
            ++visited;
            delete root->RemoveChild(child);
        });
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST(GuiTree, CloneTreeIsIndependent)
{
    int updates = 0;
    auto source = std::make_unique<GuiElement>();
    source->SetNameAndAction("source", new CountingActor(&updates));
    auto* child = new Label();
    child->SetNameAndAction("label", nullptr);
    child->SetText("text", 2, false);
    child->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1);
    source->AddChild(child);
    GuiElement* copy = source->CloneTree();
    ASSERT_EQ(copy->GetChildCount(), 1u);
    EXPECT_NE(copy->GetChild(0), child);
    EXPECT_NE(copy->GetActor(), source->GetActor());
    auto* copiedLabel = dynamic_cast<Label*>(copy->GetChild(0));
    ASSERT_NE(copiedLabel, nullptr);
    EXPECT_EQ(copiedLabel->GetText(), "text");
    EXPECT_EQ(copiedLabel->GetLayoutRules().size(), 1u);
    delete copy;
    // The source keeps its children and its actor.
    source->Layout(TestViewport(), 0.1f, true);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(source->FindChild("label"), child);
}

TEST(GuiTree, ActorsChangeTheLaidOutRectangleAndTimeAdds)
{
    int updates = 0;
    GuiElement e;
    e.SetNameAndAction("e", new CountingActor(&updates));
    e.AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1);
    e.AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 1);
    e.Layout(TestViewport(), 0.25f, true);
    e.Layout(TestViewport(), 0.25f, true);
    EXPECT_EQ(updates, 2);
    EXPECT_FLOAT_EQ(e.GetTime(), 0.5f);
    EXPECT_EQ(e.GetHalfSize(), glm::vec2(0.5f));
    // Rules, layout key parsing and rule edits.
    EXPECT_EQ(LayoutRule::Parse("bottom.pt", 12).kind, LayoutRule::Bottom);
    EXPECT_EQ(LayoutRule::Parse("bottom.pt", 12).unit, LayoutRule::Pt);
    EXPECT_EQ(LayoutRule::Parse("cbottom.rel", 1).kind, LayoutRule::CenterBottom);
    EXPECT_EQ(LayoutRule::Parse("constAspect.", 2).kind, LayoutRule::ConstAspect);
    EXPECT_EQ(LayoutRule::Parse("left.px", 1).unit, LayoutRule::Abs);
    EXPECT_EQ(LayoutRule::Parse("diagonal.rel", 1).kind, LayoutRule::Other);
    e.SetLayoutRule(LayoutRule::Width, LayoutRule::Abs, 2);
    e.SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, 9); // no such rule: nothing
    ASSERT_EQ(e.GetLayoutRules().size(), 2u);
    EXPECT_EQ(e.GetLayoutRules()[0].value, 2.0f);
}

TEST(GuiTree, ChildrenColourClipAndVisibility)
{
    GuiElement root;
    auto* keep = new GuiElement();
    keep->SetName("keep");
    auto* other = new GuiElement();
    other->SetName("other");
    root.AddChild(keep);
    root.AddChild(other);
    root.SetChildrenColor("keep", true, glm::vec4(1));
    EXPECT_TRUE(keep->IsVisible());
    EXPECT_FALSE(other->IsVisible());
    EXPECT_EQ(root.GetRenderProxy().GetColor(), glm::vec4(0));
    root.SetChildrenColor("keep", false, glm::vec4(0.5f, 1, 1, 1));
    EXPECT_TRUE(other->IsVisible());
    EXPECT_NEAR(root.GetRenderProxy().GetColor().r, std::pow(0.5f, 2.2f), 1e-6);
    root.SetClipRect({-1, 1}, {1, -1});
    EXPECT_EQ(other->GetClipRect(), glm::vec4(-1, 1, 1, -1));
}
