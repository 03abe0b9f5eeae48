#include "menustates/multiplechoice/MultipleChoiceMenuState.h"

#include "../MenuFixture.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qescene/RenderProxy.h"
#include "support/LogCapture.h"

namespace
{
class MultipleChoiceTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
        m_state = m_menus->PushState<MultipleChoiceMenuState>();
        m_state->SetSubmitCallback([this](const std::string& text)
                                   { m_submitted.push_back(text); });
    }

    ScrollWindow* List() const { return dynamic_cast<ScrollWindow*>(m_state->GetList()); }
    // The top and height rules of a row (points), as the layout left them.
    static float Rule(GuiElement* element, int32_t kind)
    {
        for (const LayoutRule& rule : element->GetLayoutRules())
            if (rule.kind == kind)
                return rule.value;
        return -1.0f;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            m_menus->OnTick(0.016f);
    }
    GuiWidget* Submit() const
    {
        return dynamic_cast<GuiWidget*>(m_state->GetRoot()->FindChild("SubmitButton"));
    }
    static glm::vec4 Colour(GuiElement* element) { return element->GetRenderProxy().GetColor(); }

    MultipleChoiceMenuState* m_state = nullptr;
    std::vector<std::string> m_submitted;
};

TEST_F(MultipleChoiceTest, RowsStandAtTheFixedPitchUntilLaidOutWithTheirTexts)
{
    EXPECT_EQ(m_state->GetMenuID(), IState::MultipleChoice);
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
    m_state->SetQuestion({"Red", "Blue"}, "Which colour?", 2, 5, "");
    ScrollWindow* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildCount(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Rule(list->GetChild(k), LayoutRule::Top), 85.0f * float(k)) << k;
    EXPECT_EQ(list->GetContentLength(), 255.0f);
    EXPECT_EQ(Text(list->GetChild(1)->FindChild("ThumbnailText")), "<b>A</b>");
    EXPECT_EQ(Text(list->GetChild(2)->FindChild("ThumbnailText")), "<b>B</b>");
    EXPECT_EQ(
        dynamic_cast<GuiWidget*>(list->GetChild(2)->FindChild("MultipleChoiceItem"))->GetArgument(),
        "Blue");

    // The first layout pass records the width only; the rows are laid out on both passes.
    Frames(3);
    const float tops[] = {10.0f, 95.0f, 180.0f};
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(Rule(list->GetChild(k), LayoutRule::Top), tops[k]) << k;
        EXPECT_EQ(Rule(list->GetChild(k)->FindChild("Gray"), LayoutRule::Height), 65.0f) << k;
    }
    EXPECT_EQ(Rule(list->GetChild(1)->FindChild("ThumbnailContainer"), LayoutRule::Height), 65.0f);
    EXPECT_EQ(list->GetContentLength(), 265.0f);
    EXPECT_FLOAT_EQ(list->GetSnapInterval(), 265.0f / 3.0f);
    // The word wrapper joins words by one blank and ends every line with one.
    EXPECT_EQ(Text(list->GetChild(0)->FindChild("QuestionLabel")), "<b>Q 2/5</b>: Which colour? ");
    EXPECT_EQ(Text(list->GetChild(1)->FindChild("ButtonLabel")), "Red ");

    // Without answers only the question row remains.
    m_state->SetQuestion({}, "Nothing to choose", 1, 1, "");
    EXPECT_EQ(list->GetChildCount(), 1u);
    EXPECT_EQ(list->GetContentLength(), 85.0f);
}

TEST_F(MultipleChoiceTest, AWrappedAnswerGrowsByThirtyPointsALine)
{
    m_state->SetQuestion({"x"}, "Q", 1, 1, "");
    Frames(2);
    ScrollWindow* list = List();
    GuiElement* gray = list->GetChild(1)->FindChild("Gray");
    const float pointScale = m_display->GetSurface(VirtualDisplay::kMainView).pointScaleX;
    const int32_t width =
        int32_t(2.0f * gray->GetHalfSize().x / gray->GetUnitsPerPixel().x * pointScale - 50.0f);
    ASSERT_GT(width, 100);
    // Three words, each wider than half a line and narrower than a whole one.
    auto* label = dynamic_cast<Label*>(list->GetChild(1)->FindChild("ButtonLabel"));
    TextEngine& engine = TextEngine::Instance();
    std::string word = "m";
    while (engine.MeasureText(word, label->GetFontStyle()).x < width * 6 / 10)
        word += "m";
    const std::string answer = word + " " + word + " " + word;
    m_state->SetQuestion({"short", answer}, "Which?", 1, 1, "");
    Frames(3);
    GuiElement* row = list->GetChild(2);
    const std::string shown = Text(row->FindChild("ButtonLabel"));
    EXPECT_EQ(shown, word + "<n>" + word + "<n>" + word + " ") << "width " << width;
    EXPECT_EQ(Rule(row->FindChild("Gray"), LayoutRule::Height), 125.0f);
    EXPECT_EQ(Rule(row->FindChild("MultipleChoiceItem"), LayoutRule::Height), 125.0f);
    EXPECT_EQ(Rule(row, LayoutRule::Top), 10.0f + 85.0f + 85.0f);
    EXPECT_EQ(list->GetContentLength(), 10.0f + 85.0f * 2.0f + 145.0f);
}

TEST_F(MultipleChoiceTest, ClickingChoosesTheAnswerAndSubmittingHandsItOverEachTime)
{
    m_state->SetQuestion({"µm", "é", "µm"}, "Unit?", 1, 3, "");
    Frames(1);
    ScrollWindow* list = List();
    const glm::vec4 chosen = ThemeColour("AccentSolid");
    const glm::vec4 inactive = ThemeColour("InactiveButton");
    ASSERT_NE(chosen, inactive);
    EXPECT_FALSE(Submit()->IsEnabled());
    EXPECT_EQ(Colour(Submit()), inactive);

    SendAction("multiple_choice_action", "µm");
    Frames(1);
    EXPECT_EQ(m_state->GetSelected(), "µm");
    EXPECT_TRUE(Submit()->IsEnabled());
    EXPECT_EQ(Colour(Submit()), chosen);
    // Both rows of the same text are shown as chosen; the other one is not.
    for (size_t k : {1u, 3u})
    {
        EXPECT_EQ(Colour(list->GetChild(k)->FindChild("Gray")), chosen) << k;
        EXPECT_EQ(Colour(list->GetChild(k)->FindChild("ThumbnailContainer")), chosen) << k;
    }
    EXPECT_EQ(Colour(list->GetChild(2)->FindChild("Gray")), inactive);
    // UTF-8 answers show as they are.
    EXPECT_EQ(Text(list->GetChild(2)->FindChild("ButtonLabel")), "é ");

    SendAction("submit_action", "");
    SendAction("submit_action", "");
    EXPECT_EQ(m_submitted, (std::vector<std::string>{"µm", "µm"}));
    EXPECT_EQ(m_state->GetSelected(), "µm");
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
}

// A question hands itself to a state it is given: the rows are its options, and the
// state's submit answers that question.
TEST_F(MultipleChoiceTest, AQuestionSetOnTheStateIsAnsweredByItsSubmit)
{
    MultipleChoiceExercise question("Which unit?", {"mm", "µm", "nm"}, "µm", 1);
    question.SetSequence(2);
    question.SetTotalSequenceCount(3);
    question.SetMenu(m_state);
    Frames(1);
    EXPECT_EQ(m_state->GetQuestion(), "Which unit?");
    EXPECT_EQ(m_state->GetChoices(), (std::vector<std::string>{"mm", "µm", "nm"}));
    EXPECT_EQ(m_state->GetSelected(), "");

    SendAction("multiple_choice_action", "µm");
    SendAction("submit_action", "");
    EXPECT_TRUE(m_submitted.empty()) << "the question's answer replaced the state's callable";
    EXPECT_TRUE(question.GetIsCompleted());
    EXPECT_EQ(question.GetResults().selectedAnswer, "µm");
    EXPECT_EQ(question.GetResults().earnedPoints, 1);

    // Set again, the state shows the answer given as chosen.
    question.SetMenu(m_state);
    EXPECT_EQ(m_state->GetSelected(), "µm");
    question.SetMenu(nullptr);
}

TEST_F(MultipleChoiceTest, APreselectedAnswerIsChosenFromTheFirstFrame)
{
    m_state->SetQuestion({"one", "two"}, "Count?", 1, 1, "two");
    Frames(1);
    EXPECT_TRUE(Submit()->IsEnabled());
    EXPECT_EQ(Colour(List()->GetChild(2)->FindChild("Gray")), ThemeColour("AccentSolid"));
    EXPECT_EQ(Colour(List()->GetChild(1)->FindChild("Gray")), ThemeColour("InactiveButton"));
    // A later question replaces the rows and the selection.
    m_state->SetQuestion({"three"}, "Again?", 2, 2, "");
    Frames(1);
    EXPECT_EQ(List()->GetChildCount(), 2u);
    EXPECT_FALSE(Submit()->IsEnabled());
}

TEST_F(MultipleChoiceTest, InvalidTextShowsReplacementCharacters)
{
    m_state->SetQuestion({std::string("ab\xff") + "c"}, std::string("bad \xc3"), 1, 1, "");
    Frames(2);
    EXPECT_EQ(Text(List()->GetChild(1)->FindChild("ButtonLabel")), "ab\xef\xbf\xbd"
                                                                   "c ");
    EXPECT_EQ(Text(List()->GetChild(0)->FindChild("QuestionLabel")),
              "<b>Q 1/1</b>: bad \xef\xbf\xbd ");
}

TEST_F(MultipleChoiceTest, OnlyTheStatesOwnUnknownActionsAreWarnedOf)
{
    m_state->SetQuestion({"a"}, "?", 1, 1, "");
    VeTest::LogCapture log;
    SendAction("some_machine_action", "", 2);
    EXPECT_FALSE(log.Contains("Unknown event"));
    SendAction("some_other_action", "", 1);
    EXPECT_TRUE(log.Contains("Unknown event: some_other_action"));
    // Actions of other documents do not choose either.
    SendAction("multiple_choice_action", "a", 4);
    EXPECT_EQ(m_state->GetSelected(), "");
}
} // namespace
