#include "menustates/multiplechoice/MultipleChoiceMenuState.h"

#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/UnknownMenuAction.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <iterator>
#include <utf8.h>
#include <utility>

namespace
{
// The state's own document sends under mask 1; the machine's documents and the tool menus
// have receivers of their own, so their actions are not the state's to judge or warn about.
constexpr uint64_t kChoiceMask = 1;

std::string ChoiceValidUtf8(const std::string& text)
{
    std::string valid;
    valid.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

void ChoicePlaceRow(GuiElement* row, float top)
{
    row->ClearLayoutRules();
    row->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
    row->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, top);
    row->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
}

size_t ChoiceLineBreaks(const std::string& text)
{
    size_t count = 0;
    for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>", at + 3))
        ++count;
    return count;
}
} // namespace

MultipleChoiceMenuState::MultipleChoiceMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
    m_choiceTemplate = GUILoader::Instance().LoadDOC("MultipleChoiceItemTemplate.xml");
    m_questionTemplate = GUILoader::Instance().LoadDOC("MultipleChoiceQuestionItemTemplate.xml");
}

MultipleChoiceMenuState::~MultipleChoiceMenuState()
{
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_choiceTemplate;
    delete m_questionTemplate;
}

void MultipleChoiceMenuState::Load()
{
    if (Qe::EventManager* events = GetEventManager())
        if (EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager != events)
            events->AddListener<Qe::BasicEvents::GUIAction>(this, kChoiceMask);
    m_root = GUILoader::Instance().LoadDOC("MultipleChoiceMenu.xml");
    if (!m_root)
        Print(LogLevel::Warning, "The question's document \"MultipleChoiceMenu.xml\" could not "
                                 "be read");
    m_handlers["multiple_choice_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    { m_selected = event.argument; };
    m_handlers["submit_action"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        if (m_submitCallback)
            m_submitCallback(std::string(m_selected));
    };
}

void MultipleChoiceMenuState::SetSubmitCallback(std::function<void(const std::string&)> callback)
{
    m_submitCallback = std::move(callback);
}

GuiElement* MultipleChoiceMenuState::GetList() const
{
    return m_root ? m_root->FindChild("ScrollList") : nullptr;
}

void MultipleChoiceMenuState::SetQuestion(const std::vector<std::string>& answers,
                                          const std::string& question, int questionNumber,
                                          int questionCount, const std::string& preselected)
{
    m_choices = answers;
    m_question = question;
    m_questionNumber = questionNumber;
    m_questionCount = questionCount;
    m_selected = preselected;
    m_listExtents = glm::vec2(0.0f);
    GuiElement* list = GetList();
    if (!list)
        return;
    list->DeleteChildren();
    if (!m_questionTemplate || !m_choiceTemplate)
    {
        Print(LogLevel::Warning, "The question's row templates could not be read");
        return;
    }
    GuiElement* questionRow = m_questionTemplate->CloneTree();
    ChoicePlaceRow(questionRow, 0.0f);
    list->AddChild(questionRow);
    for (size_t i = 0; i < answers.size(); ++i)
    {
        GuiElement* row = m_choiceTemplate->CloneTree();
        ChoicePlaceRow(row, kInitialPitch * float(i + 1));
        if (auto* letter = dynamic_cast<Label*>(row->FindChild("ThumbnailText")))
            letter->SetText("<b>" + std::string(1, char('A' + int(i % 26))) + "</b>", false);
        if (auto* item = dynamic_cast<GuiWidget*>(row->FindChild("MultipleChoiceItem")))
            item->SetArgument(answers[i]);
        list->AddChild(row);
    }
    if (auto* scroll = dynamic_cast<ScrollWindow*>(list))
    {
        scroll->SetContentLength(kInitialPitch * float(answers.size() + 1));
        scroll->SetSnapInterval(kInitialPitch);
    }
    if (Qe::EventManager* events = GetEventManager(); events && !m_blocked)
    {
        m_root->UnregisterInput();
        m_root->RegisterInput(events, 1);
    }
}

void MultipleChoiceMenuState::LayoutRow(GuiElement* row, int index, float& y)
{
    GuiElement* gray = row->FindChild("Gray");
    float pointScale = 1.0f;
    if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
        pointScale = display->GetSurface(VirtualDisplay::kMainView).pointScaleX;
    float halfWidth = 0.0f;
    if (gray && gray->GetUnitsPerPixel().x > 0.0f)
        halfWidth = gray->GetHalfSize().x / gray->GetUnitsPerPixel().x * pointScale;

    const bool questionRow = index == 0;
    GuiElement* item = row->FindChild(questionRow ? "QuestionItem" : "MultipleChoiceItem");
    auto* label =
        dynamic_cast<Label*>(row->FindChild(questionRow ? "QuestionLabel" : "ButtonLabel"));
    std::string text;
    float width = 2.0f * halfWidth;
    if (questionRow)
        text = "<b>Q " + std::to_string(m_questionNumber) + "/" + std::to_string(m_questionCount) +
               "</b>:  " + m_question;
    else
    {
        if (size_t(index - 1) < m_choices.size())
            text = m_choices[size_t(index - 1)];
        width -= kLetterColumn;
    }
    text = ChoiceValidUtf8(text);
    TextEngine& engine = TextEngine::Instance();
    engine.SetDPI(72, 72);
    if (int32_t(width) > 0 && label && engine.IsInitialized())
        text = engine.GetWordWrappedString(text, int32_t(width), label->GetFontStyle());
    if (label)
        label->SetText(text, false);
    const float height = kLineHeight + kExtraLineHeight * float(ChoiceLineBreaks(text));
    if (!questionRow)
        if (GuiElement* container = row->FindChild("ThumbnailContainer"))
            container->SetLayoutRule(LayoutRule::Height, LayoutRule::Pt, height);
    if (item)
        item->SetLayoutRule(LayoutRule::Height, LayoutRule::Pt, height);
    if (gray)
        gray->SetLayoutRule(LayoutRule::Height, LayoutRule::Pt, height);
    row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
    y += height + kRowGap;
}

void MultipleChoiceMenuState::Tick(float)
{
    GuiElement* list = GetList();
    if (!list)
        return;
    const glm::vec2 extents = list->GetHalfSize();
    if (extents != m_listExtents)
    {
        if (m_listExtents.x == 0.0f)
            m_listExtents = glm::vec2(extents.x, 0.0f);
        else
            m_listExtents = extents;
        float y = kFirstRowTop;
        const size_t rows = list->GetChildCount();
        for (size_t k = 0; k < rows; ++k)
            LayoutRow(list->GetChild(k), int(k), y);
        if (auto* scroll = dynamic_cast<ScrollWindow*>(list); scroll && rows > 0)
        {
            scroll->SetContentLength(y);
            scroll->SetSnapInterval(y / float(rows));
        }
    }
    GUILoader& loader = GUILoader::Instance();
    const glm::vec4 chosen = loader.GetColorVariable("AccentSolid");
    const glm::vec4 inactive = loader.GetColorVariable("InactiveButton");
    if (GuiElement* submit = m_root->FindChild("SubmitButton"))
    {
        submit->SetEnabled(!m_selected.empty());
        submit->GetRenderProxy().SetColor(m_selected.empty() ? inactive : chosen);
    }
    list->ForEachChild(
        [&](GuiElement* row)
        {
            auto* item = dynamic_cast<GuiWidget*>(row->FindChild("MultipleChoiceItem"));
            if (!item)
                return;
            const glm::vec4& colour = item->GetArgument() == m_selected ? chosen : inactive;
            if (GuiElement* gray = item->FindChild("Gray"))
                gray->GetRenderProxy().SetColor(colour);
            if (GuiElement* container = item->FindChild("ThumbnailContainer"))
                container->GetRenderProxy().SetColor(colour);
        });
}

void MultipleChoiceMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const auto found = m_handlers.find(event.action);
    if (found == m_handlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        return;
    }
    found->second(event);
}
