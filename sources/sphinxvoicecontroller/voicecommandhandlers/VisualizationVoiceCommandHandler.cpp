#include "sphinxvoicecontroller/voicecommandhandlers/VisualizationVoiceCommandHandler.h"

#include "logging/Print.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "projects/voxelproject/VoxelProject.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace
{
// The whole volume's window and threshold move within these stored values.
constexpr float kLowestBound = -4.0f;
constexpr float kHighestBound = 0.0f;

// The spoken value in the units of the slider: a fraction of the data type's range for
// integer data; float data is shown as it is stored.
float InDataUnits(float value, ProjectIO::DataType type)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        return value / 255.0f;
    case ProjectIO::UINT16:
        return value / 65535.0f;
    case ProjectIO::UINT32:
        return float(double(value) / 4294967295.0);
    default:
        return value;
    }
}

bool IsUpperBound(const std::string& bound)
{
    return bound == "upper" || bound == "max" || bound == "maximum";
}

// The slider and display names of a bound of the window or threshold; false, with the
// error logged, for another slider word.
bool BoundNames(const std::string& slider, bool upper, std::string& base, std::string& name)
{
    if (slider == "window")
        base = "Window";
    else if (slider == "threshold")
        base = "Threshold";
    else
    {
        VE_LOG_ERROR("Invalid slider name. We should not be here.");
        return false;
    }
    name = (upper ? "Maximum " : "Minimum ") + base;
    return true;
}
} // namespace

VisualizationVoiceCommandHandler::VisualizationVoiceCommandHandler(VoiceCommandServices* core)
    : VoiceCommandHandler(core)
{
    for (int32_t id : {8, 5, 4, 1, 2, 19, 3, 7, 6})
        Register(id);
    Subscribe();
}

void VisualizationVoiceCommandHandler::OnEvent(const VoiceCmd::VoiceCommandEvent& event)
{
    m_project = m_core->GetCurrentProject();
    switch (event.commandId)
    {
    case 1:
        MaskDisplay(event);
        break;
    case 2:
        MaskData(event);
        break;
    case 3:
        AutoWindowOrThreshold(event);
        break;
    case 4:
        SetDisplayValue(event);
        break;
    case 5:
        SetBound(event);
        break;
    case 6:
        StepDisplayValue(event);
        break;
    case 7:
        StepBound(event);
        break;
    case 8:
        Channel(event);
        break;
    case 19:
        RenderMode(event);
        break;
    default:
        break;
    }
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        if (IState* front = menus->GetFrontState();
            front && front->GetMenuID() == IState::DenseVoxelAction)
            static_cast<DenseVoxelActionMenuState*>(front)->SetNeedsRebuild(true);
}

bool VisualizationVoiceCommandHandler::RequireProject() const
{
    if (m_project)
        return false;
    ShowMessage("Open a project to change a visualization setting");
    return true;
}

RenderSchemes::Render* VisualizationVoiceCommandHandler::CurrentRender() const
{
    RenderSchemes* schemes = m_project ? m_project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

int VisualizationVoiceCommandHandler::SelectedChannel(const VoiceCmd::VoiceCommandEvent& event)
{
    static const boost::regex channel("channel ([1-4])");
    boost::smatch match;
    const std::string& scope = Keyword(event, 8);
    if (!boost::regex_match(scope, match, channel))
        return -1;
    return match[1].str()[0] - '1';
}

bool VisualizationVoiceCommandHandler::StepOf(const VoiceCmd::VoiceCommandEvent& event, float& step,
                                              std::string& suffix) const
{
    step = 0.05f;
    suffix = " by 5%";
    const std::string& percent = Keyword(event, 6);
    if (percent.empty())
        return true;
    // The leading whole number ("12.5" gives 12); more digits than a percentage has fail.
    const size_t digits = std::min(percent.find_first_not_of("0123456789"), percent.size());
    const long v =
        digits > 0 && digits <= 3 ? std::strtol(percent.substr(0, digits).c_str(), nullptr, 10) : 0;
    if (v < 1 || v > 99)
    {
        ShowMessage("Invalid Value: " + percent + "%");
        return false;
    }
    step = float(v) * 0.01f;
    suffix = " by " + percent + "%";
    return true;
}

bool VisualizationVoiceCommandHandler::NumberOf(const VoiceCmd::VoiceCommandEvent& event,
                                                float& value) const
{
    const std::string& text = Keyword(event, 5);
    errno = 0;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || errno == ERANGE)
    {
        ShowMessage("Invalid Slider Value");
        return false;
    }
    return true;
}

void VisualizationVoiceCommandHandler::AutoWindowOrThreshold(
    const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& slider = Keyword(event, 10);
    if (slider == "window")
    {
        m_project->AutoWindow();
        ShowMessage("Auto Window");
    }
    else if (slider == "threshold")
    {
        m_project->AutoThreshold();
        ShowMessage("Auto Threshold");
    }
}

void VisualizationVoiceCommandHandler::StepBound(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& direction = Keyword(event, 3);
    const std::string& bound = Keyword(event, 7);
    const std::string& slider = Keyword(event, 10);
    if (direction.empty() || bound.empty())
    {
        ShowDidNotCatch("Increase the lower " + slider);
        return;
    }
    const bool up = direction == "up" || direction == "increase";
    const bool upper = IsUpperBound(bound);
    const int channel = SelectedChannel(event);
    float step = 0.0f;
    std::string suffix;
    if (!StepOf(event, step, suffix))
        return;
    std::string base;
    std::string name;
    if (!BoundNames(slider, upper, base, name))
        return;
    RenderSchemes::Render* render = CurrentRender();
    if (!render)
        return;
    const float sign = up ? 1.0f : -1.0f;
    const std::string moved = up ? " increased" : " decreased";
    if (channel < 0)
    {
        RenderSchemes::Render::Vec2Slider* s = render->FindVec2Slider(base);
        if (!s)
            return;
        const int k = upper ? 1 : 0;
        s->value[k] = std::clamp(s->value[k] + sign * (s->max[k] - s->min[k]) * step, kLowestBound,
                                 kHighestBound);
        if (s->value[0] > s->value[1])
            std::swap(s->value[0], s->value[1]);
        ShowMessage(name + moved + suffix);
        return;
    }
    RenderSchemes::Render::Vec4Slider* low = render->FindVec4Slider("RGBA " + base + " Low");
    RenderSchemes::Render::Vec4Slider* high = render->FindVec4Slider("RGBA " + base + " High");
    if (!low || !high)
        return;
    const int c = channel;
    const float lo = low->min[c];
    const float hi = low->max[c];
    if (upper)
    {
        const float m = std::clamp(high->value[c] + sign * (hi - lo) * step, lo, hi);
        high->value[c] = std::max(m, low->value[c]);
        low->value[c] = std::min(m, low->value[c]);
    }
    else
    {
        const float m = std::clamp(low->value[c] + sign * (hi - lo) * step, lo, hi);
        low->value[c] = std::min(m, high->value[c]);
        high->value[c] = std::max(m, high->value[c]);
    }
    ShowMessage("Channel " + std::to_string(c + 1) + " " + name + moved + suffix);
}

void VisualizationVoiceCommandHandler::SetBound(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& bound = Keyword(event, 7);
    const std::string& number = Keyword(event, 5);
    const std::string& slider = Keyword(event, 10);
    if (bound.empty() || number.empty())
    {
        ShowDidNotCatch("Set the lower " + slider + " to 45");
        return;
    }
    const bool upper = IsUpperBound(bound);
    const int channel = SelectedChannel(event);
    float spoken = 0.0f;
    if (!NumberOf(event, spoken))
        return;
    const float v = InDataUnits(spoken, m_project->GetProjectFile().GetDataType());
    std::string base;
    std::string name;
    if (!BoundNames(slider, upper, base, name))
        return;
    RenderSchemes::Render* render = CurrentRender();
    if (!render)
        return;
    if (channel < 0)
    {
        RenderSchemes::Render::Vec2Slider* s = render->FindVec2Slider(base);
        if (!s)
            return;
        glm::vec2 native = s->GetNativeValue();
        native[upper ? 1 : 0] = v;
        if (native[0] > native[1])
            std::swap(native[0], native[1]);
        if (s->SetNativeValue(native))
            ShowMessage(name + " set to " + number);
        else
            ShowMessage("Invalid " + name + " Value. ");
        return;
    }
    RenderSchemes::Render::Vec4Slider* low = render->FindVec4Slider("RGBA " + base + " Low");
    RenderSchemes::Render::Vec4Slider* high = render->FindVec4Slider("RGBA " + base + " High");
    if (!low || !high)
        return;
    glm::vec4 l = low->GetNativeValue();
    glm::vec4 h = high->GetNativeValue();
    const int c = channel;
    if (upper)
    {
        h[c] = std::max(v, l[c]);
        l[c] = std::min(l[c], v);
    }
    else
    {
        l[c] = std::min(v, h[c]);
        h[c] = std::max(v, h[c]);
    }
    if (low->SetNativeValue(l) && high->SetNativeValue(h))
        ShowMessage("Channel " + std::to_string(c + 1) + " " + name + " set to " + number);
    else
        ShowMessage("Invalid " + name + " Value");
}
