#include "logging/Print.h"
#include "sphinxvoicecontroller/voicecommandhandlers/VisualizationVoiceCommandHandler.h"

#include <algorithm>

namespace
{
// One component of a slider moved by a signed share of its range, within the range.
template <typename Slider> void StepComponent(Slider& slider, int component, float share)
{
    auto& value = slider.value;
    value[component] =
        std::clamp(value[component] + share * (slider.max[component] - slider.min[component]),
                   slider.min[component], slider.max[component]);
}

void StepFloat(RenderSchemes::Render::FloatSlider& slider, float share)
{
    slider.value =
        std::clamp(slider.value + share * (slider.max - slider.min), slider.min, slider.max);
}
} // namespace

void VisualizationVoiceCommandHandler::StepDisplayValue(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& direction = Keyword(event, 3);
    const std::string& which = Keyword(event, 11);
    const std::string& percent = Keyword(event, 6);
    if (direction.empty())
    {
        ShowDidNotCatch(percent.empty() ? "Increase the " + which
                                        : "Increase the " + which + " by " + percent + "%");
        return;
    }
    const bool up = direction == "up" || direction == "increase";
    const int c = SelectedChannel(event);
    float step = 0.0f;
    std::string suffix;
    if (!StepOf(event, step, suffix))
        return;
    RenderSchemes::Render* render = CurrentRender();
    if (!render)
        return;
    const float share = up ? step : -step;
    const std::string moved = (up ? " increased" : " decreased") + suffix;
    const std::string channel = "Channel " + std::to_string(c + 1);
    if (which == "performance")
    {
        if (auto* s = render->FindFloatSlider("Performance"))
        {
            StepFloat(*s, share);
            ShowMessage("Performance" + moved);
        }
    }
    else if (which == "contrast")
    {
        if (c < 0)
        {
            if (auto* s = render->FindFloatSlider("Contrast"))
            {
                StepFloat(*s, share);
                ShowMessage("Contrast" + moved);
            }
        }
        else if (auto* s = render->FindVec4Slider("Contrast"))
        {
            StepComponent(*s, c, share);
            ShowMessage(channel + " Contrast" + moved);
        }
    }
    else if (which == "brightness")
    {
        if (c < 0)
        {
            if (auto* s = render->FindFloatSlider("Brightness"))
            {
                StepFloat(*s, share);
                ShowMessage("Brightness" + moved);
            }
        }
        else if (c == 3)
        {
            if (auto* s = render->FindFloatSlider("Brightness  Ch. 4"))
            {
                StepFloat(*s, share);
                ShowMessage("Channel 4 Brightness" + moved);
            }
        }
        else if (auto* s = render->FindVec3Slider("Brightness"))
        {
            StepComponent(*s, c, share);
            ShowMessage(channel + " Brightness" + moved);
        }
    }
    else if (which == "opacity")
    {
        if (c >= 0)
            return;
        if (auto* s = render->FindFloatSlider("Opacity"))
        {
            StepFloat(*s, share);
            ShowMessage("Opacity" + moved);
        }
        else
            ShowMessage("Opacity is inactive");
    }
    else
        VE_LOG_ERROR("Invalid slider name. We should not be here.");
}

void VisualizationVoiceCommandHandler::SetDisplayValue(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& which = Keyword(event, 11);
    const std::string& number = Keyword(event, 5);
    if (number.empty())
    {
        ShowDidNotCatch("Set the " + which + " to 1.5");
        return;
    }
    const int c = SelectedChannel(event);
    float v = 0.0f;
    if (!NumberOf(event, v))
        return;
    RenderSchemes::Render* render = CurrentRender();
    if (!render)
        return;
    const std::string channel = "Channel " + std::to_string(c + 1);
    auto answer = [this, &number](bool stored, const std::string& done, const char* refused)
    { ShowMessage(stored ? done + " set to " + number : std::string(refused)); };
    if (which == "performance")
    {
        if (auto* s = render->FindFloatSlider("Performance"))
            answer(s->SetNativeValue(v), "Performance", "Invalid Performance Value");
    }
    else if (which == "contrast")
    {
        if (c < 0)
        {
            if (auto* s = render->FindFloatSlider("Contrast"))
                answer(s->SetNativeValue(v), "Contrast", "Invalid Contrast Value");
        }
        else if (auto* s = render->FindVec4Slider("Contrast"))
        {
            glm::vec4 native = s->GetNativeValue();
            native[c] = v;
            answer(s->SetNativeValue(native), channel + " contrast", "Invalid Contrast Value");
        }
    }
    else if (which == "brightness")
    {
        if (c < 0)
        {
            if (auto* s = render->FindFloatSlider("Brightness"))
                answer(s->SetNativeValue(v), "Brightness", "Invalid Brightness Value");
        }
        else if (c == 3)
        {
            if (auto* s = render->FindFloatSlider("Brightness  Ch. 4"))
                answer(s->SetNativeValue(v), "Channel 4 brightness", "Invalid Brightness Value");
        }
        else if (auto* s = render->FindVec3Slider("Brightness"))
        {
            glm::vec3 native = s->GetNativeValue();
            native[c] = v;
            answer(s->SetNativeValue(native), channel + " brightness", "Invalid Brightness Value");
        }
    }
    else if (which == "opacity")
    {
        if (c >= 0)
            return;
        if (auto* s = render->FindFloatSlider("Opacity"))
            answer(s->SetNativeValue(v), "Opacity", "Invalid Opacity Value");
        else
            ShowMessage("Opacity is inactive");
    }
    else
        VE_LOG_ERROR("Invalid slider name. We should not be here.");
}
