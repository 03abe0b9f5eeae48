#include "GuiGLSupport.h"

#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"

using VeTest::GuiEventLog;
using VeTest::GuiGLFixture;
using VeTest::Pointer;
using VeTest::TestViewport;

namespace
{
// A group filling the left half of the test space: 2 units wide, 2 high.
struct Group
{
    Group()
    {
        VeTest::FillParent(root);
        radio = new RadioButton("pick", "group");
        radio->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0);
        radio->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 2);
        radio->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0);
        radio->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Abs, 0);
        root.AddChild(radio);
    }
    void Layout() { root.Layout(TestViewport(), 0.016f, true); }
    GuiElement root;
    RadioButton* radio;
};
} // namespace

using RadioGroup = GuiGLFixture;

TEST_F(RadioGroup, ItemsFillColumnsFromTheTemplate)
{
    Group g;
    g.radio->SetItems({3, 2}, 1, {"a", "b", "c", "d", "e"}, glm::vec4(-1));
    ASSERT_EQ(g.radio->GetChildCount(), 5u);
    const float lefts[] = {0, 0, 0, 50, 50};
    const float tops[] = {0, 100.0f / 3, 200.0f / 3, 0, 100.0f / 3};
    for (int i = 0; i < 5; ++i)
    {
        const auto& rules = g.radio->GetChild(size_t(i))->GetLayoutRules();
        ASSERT_GE(rules.size(), 2u);
        EXPECT_NEAR(rules[rules.size() - 2].value, lefts[i], 1e-4);
        EXPECT_NEAR(rules[rules.size() - 1].value, tops[i], 1e-4);
        CheckBox* box = g.radio->GetItemCheckBox(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->IsChecked(), i == 1);
        EXPECT_EQ(box->GetAction(), "pick");
        EXPECT_EQ(box->GetArgument(), std::to_string(i));
        EXPECT_TRUE(g.radio->GetItemLabel(i)->GetLocalCodePage());
        // The default colour is "AccentDark".
        const glm::vec4 dark = GUILoader::Instance().GetColorVariable("AccentDark");
        EXPECT_NEAR(box->GetRenderProxy().GetColor().b, std::pow(dark.b, 2.2f), 1e-5);
    }
    EXPECT_EQ(g.radio->GetItemLabel(4)->GetText(), "e");
    // The same count again: only the check mark moves.
    g.radio->SetItems({3, 2}, 3, {"v", "w", "x", "y", "z"}, glm::vec4(1));
    EXPECT_EQ(g.radio->GetItemLabel(0)->GetText(), "a");
    EXPECT_TRUE(g.radio->GetItemCheckBox(3)->IsChecked());
    EXPECT_FALSE(g.radio->GetItemCheckBox(1)->IsChecked());
    // (-1, -1, -1, 0.5) is a colour like any other.
    g.radio->RefreshItems({1, 1}, 0, {"only"}, {glm::vec4(-1, -1, -1, 0.5f)});
    EXPECT_EQ(g.radio->GetChildCount(), 1u);
    EXPECT_NEAR(g.radio->GetItemCheckBox(0)->GetRenderProxy().GetColor().a, 0.5f, 1e-6);
    // Hiding the last items hides and disables them.
    g.radio->SetItems({5, 1}, 0, {"a", "b", "c", "d", "e"}, glm::vec4(1));
    g.radio->HideLastItems(2);
    EXPECT_TRUE(g.radio->GetChild(2)->IsVisible());
    EXPECT_FALSE(g.radio->GetChild(3)->IsVisible());
    EXPECT_FALSE(g.radio->GetItemCheckBox(4)->IsEnabled());
    g.radio->SetLabelSide(4);
    for (const auto& rule : g.radio->GetItemLabel(0)->GetLayoutRules())
    {
        if (rule.kind == LayoutRule::Top)
        {
            EXPECT_EQ(rule.value, -60.0f);
        }
    }
}

TEST_F(RadioGroup, ClicksKeepExactlyOneItemChecked)
{
    Group g;
    g.radio->SetItems({3, 1}, 0, {"one", "two", "three"}, glm::vec4(1));
    g.Layout();
    Qe::EventManager manager;
    GuiEventLog log(manager);
    g.root.RegisterInput(&manager, 1);
    const auto boxCentre = [&](int i) { return g.radio->GetItemCheckBox(i)->GetCenter(); };
    Pointer p;
    const glm::vec2 second = boxCentre(1);
    p.Click(second.x, second.y);
    ASSERT_EQ(log.actions.size(), 1u);
    EXPECT_EQ(log.actions[0].action, "pick");
    EXPECT_EQ(log.actions[0].argument, "1");
    EXPECT_TRUE(log.actions[0].checked);
    EXPECT_EQ(g.radio->GetSelectedIndex(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g.radio->GetItemCheckBox(i)->IsChecked(), i == 1);
    // Clicking the selected item again leaves it selected.
    p.Click(second.x, second.y);
    EXPECT_EQ(g.radio->GetSelectedIndex(), 1);
    EXPECT_TRUE(g.radio->GetItemCheckBox(1)->IsChecked());
    // By code.
    g.radio->SetSelectedIndex(2);
    EXPECT_FALSE(g.radio->GetItemCheckBox(1)->IsChecked());
    EXPECT_TRUE(g.radio->GetItemCheckBox(2)->IsChecked());
    // Disabled: clicks change nothing.
    g.radio->SetEnabled(false);
    const glm::vec2 first = boxCentre(0);
    p.Click(first.x, first.y);
    EXPECT_EQ(g.radio->GetSelectedIndex(), 2);
}

TEST_F(RadioGroup, WithoutTheTemplateNoItemIsMade)
{
    GUILoader::Instance().SetGuiFolder("NoSuchFolder/");
    Group g;
    g.radio->SetItems({2, 1}, 0, {"a", "b"}, glm::vec4(1));
    EXPECT_EQ(g.radio->GetChildCount(), 0u);
    GUILoader::Instance().SetGuiFolder("Menus/");
}
