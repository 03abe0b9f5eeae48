// The viewer podium's contents: what plays and how long, the time line with a mark at each
// change of scene, the speed, and which of its controls can be used.
#include "menustates/MenuStateMachine.h"

#include "foundation/learningmodules/LearningModuleState.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/Slider.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>
#include <cstdio>

namespace
{
GuiElement* PodiumChild(GuiElement* root, const char* name)
{
    return root ? root->FindChild(name) : nullptr;
}

glm::ivec4 PodiumTextColor(const glm::vec4& c)
{
    return glm::ivec4(int(c.r * 255.0f), int(c.g * 255.0f), int(c.b * 255.0f), int(c.a * 255.0f));
}

void ShowPodiumText(GuiElement* element, const std::string& text)
{
    // Times and names are UTF-8 already.
    if (auto* label = dynamic_cast<Label*>(element))
        label->SetText(text, false);
}

void SetPodiumLabelColor(GuiElement* element, const glm::vec4& color)
{
    if (auto* label = dynamic_cast<Label*>(element))
        label->SetColor(PodiumTextColor(color));
}
} // namespace

std::string MenuStateMachine::PodiumTimeText(float seconds)
{
    // Truncated towards zero; a time that is no number reads 0:00.
    const long long whole = std::isfinite(seconds) ? (long long)(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60 < 0 ? 0 : whole % 60);
    return text;
}

float MenuStateMachine::PodiumHalfWidthPoints(GuiElement* element) const
{
    if (!element || element->GetUnitsPerPixel().x <= 0.0f || !m_display)
        return 0.0f;
    const int dpi = m_display->GetDPI().x;
    return element->GetHalfSize().x / element->GetUnitsPerPixel().x * 72.0f /
           float(dpi > 0 ? dpi : 72);
}

void MenuStateMachine::ReloadViewerPodium()
{
    UpdatePlaybackSpeed();
    UpdateCurrentPresentationTime(kPodiumTimeSentinel);
    RefreshPodiumControls();

    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    LearningModuleState* module = m_core ? m_core->GetLearningModuleState() : nullptr;
    const int narrationState = NarrationState();
    float total = 0.0f;
    std::string name;
    if (presentations && presentations->GetState() == 1)
    {
        total = presentations->GetCurrentPlayingPresentationDuration();
        name = presentations->GetCurrentPresentation().header.title;
        if (presentations->GetIsSeekEnabled())
            RebuildPodiumTickMarks(presentations->GetCurrentPresentationNarrationDurations(),
                                   total);
    }
    else if (narration && (narrationState == 2 || narrationState == 3))
    {
        total = narration->GetPlayingNarrationDuration();
        name = narration->GetPlayingNarrationName();
    }
    else if (module && module->IsRunning())
        name = module->GetCurrentLearningModuleName();

    GuiElement* podium = m_documents[kPodiumDocument];
    ShowPodiumText(PodiumChild(podium, "end_time"), PodiumTimeText(total));
    ShowPodiumText(PodiumChild(podium, "presentation_name"), name);
}

void MenuStateMachine::RebuildPodiumTickMarks(const std::vector<float>& durations, float total)
{
    GuiElement* podium = m_documents[kPodiumDocument];
    GuiElement* background = PodiumChild(podium, "seek_bar_background");
    if (!background)
        return;
    while (GuiElement* old = background->RemoveChildByName("tick_mark"))
        delete old;
    // A presentation of no length has no place for its marks.
    if (!m_tickMark || !(total > 0.0f) || !std::isfinite(total))
        return;
    GuiElement* bar = background->FindChild("seek_bar");
    const float halfBackground = PodiumHalfWidthPoints(background);
    const float halfBar = PodiumHalfWidthPoints(bar);
    float sum = 0.0f;
    for (size_t j = 1; j < durations.size(); ++j)
    {
        sum += durations[j - 1];
        GuiElement* mark = m_tickMark->CloneTree();
        mark->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt,
                            halfBackground - halfBar + 2.0f * halfBar * sum / total);
        background->AddChild(mark);
    }
}

void MenuStateMachine::RefreshPodiumControls()
{
    GuiElement* podium = m_documents[kPodiumDocument];
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    const int narrationState = NarrationState();
    const bool active = narrationState == 2 || narrationState == 3;
    const bool seekable = active || (presentations && presentations->GetIsSeekEnabled());

    if (GuiElement* background = PodiumChild(podium, "seek_bar_background"))
        background->SetEnabled(seekable);
    for (const char* name :
         {"PlayPauseButton", "BackTenButton", "ForwardTenButton", "PlaybackSpeed"})
        if (GuiElement* element = PodiumChild(podium, name))
            element->SetEnabled(active);

    const glm::vec4 white = GUILoader::Instance().GetColorVariable("White");
    const glm::vec4 controls = white * (active ? 1.0f : 0.4f);
    SetPodiumLabelColor(PodiumChild(podium, "PlaybackSpeedLabel"), controls);
    for (const char* name : {"PlayPauseButton", "BackTenButton", "ForwardTenButton",
                             "PreviousSpeedButton", "NextSpeedButton"})
        if (GuiElement* icon = PodiumChild(PodiumChild(podium, name), "Icon"))
            icon->GetRenderProxy().SetColor(controls);
    const glm::vec4 times = white * (seekable ? 1.0f : 0.4f);
    SetPodiumLabelColor(PodiumChild(podium, "end_time"), times);
    SetPodiumLabelColor(PodiumChild(podium, "current_time"), times);
}

void MenuStateMachine::UpdateCurrentPresentationTime(float seconds)
{
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    const int presentationState = presentations ? presentations->GetState() : 0;
    float t = seconds;
    if (seconds == kPodiumTimeSentinel)
        t = presentationState == 1 ? presentations->GetElapsedSeconds()
            : narration            ? float(narration->GetElapsedSeconds())
                                   : 0.0f;
    const float total = presentationState == 1 || presentationState == 2
                            ? presentations->GetCurrentPlayingPresentationDuration()
                        : narration ? narration->GetPlayingNarrationDuration()
                                    : 0.0f;
    if (!std::isfinite(t))
        t = 0.0f;
    if (t > total)
        t = total;
    else if (t < 0.0f)
        t = 0.0f;
    GuiElement* podium = m_documents[kPodiumDocument];
    if (total != 0.0f)
        if (auto* bar = dynamic_cast<Slider*>(PodiumChild(podium, "seek_bar")))
            bar->SetValue(t / total);
    ShowPodiumText(PodiumChild(podium, "current_time"), PodiumTimeText(t));
}

void MenuStateMachine::UpdatePlaybackSpeed()
{
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    const float speed = narration ? narration->GetNextTimeMultiplier() : 1.0f;
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", double(speed));
    ShowPodiumText(PodiumChild(m_documents[kPodiumDocument], "PlaybackSpeedLabel"), text);
}
