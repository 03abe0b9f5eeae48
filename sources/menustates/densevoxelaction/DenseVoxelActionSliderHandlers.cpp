#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"

#include "logging/Print.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/densevoxelaction/detail/VolumeMenuHelpers.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/Slider.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
using GUIAction = Qe::BasicEvents::GUIAction;
using VolumeMenu::ChannelBoxName;
using VolumeMenu::k_channel4Brightness;
using VolumeMenu::Printed;

bool IsIntegerVolume(int dataType)
{
    return dataType == 0 || dataType == 1;
}

// (e^v - e^-4) / (1 - e^-4): the histogram's position of a log-scale threshold end.
float HistogramPosition(float v)
{
    return float((std::exp(double(v)) - 0.01831563888873418) * 1.018657360363774);
}
} // namespace

std::string DenseVoxelActionMenuState::FormatValue(float native)
{
    return Printed(native).substr(0, 5);
}

std::string
DenseVoxelActionMenuState::FormatSliderValue(const RenderSchemes::Render::FloatSlider& parameter)
{
    return FormatValue(parameter.GetNativeValue());
}

std::string
DenseVoxelActionMenuState::FormatVec2SliderComponent(const RenderSchemes::Render::Vec2Slider& p,
                                                     int component)
{
    return FormatValue(p.GetNativeValue()[component & 1]);
}

std::string
DenseVoxelActionMenuState::FormatVec3SliderComponent(const RenderSchemes::Render::Vec3Slider& p,
                                                     int component)
{
    return FormatValue(p.GetNativeValue()[std::clamp(component, 0, 2)]);
}

std::string DenseVoxelActionMenuState::IntegerLabel(float native, int dataType)
{
    const double full = std::pow(2.0, 8.0 * dataType + 8.0) - 1.0;
    return std::to_string(std::lround(full * double(native)));
}

void DenseVoxelActionMenuState::SetLabel(const std::string& key, const std::string& text, int style)
{
    auto* label = dynamic_cast<Label*>(GetSliderValueLabel(key));
    if (!label)
        return;
    label->SetText(text, style < 0 ? label->GetFontStyle() : style, true);
}

RenderSchemes::Render* DenseVoxelActionMenuState::ProjectRender() const
{
    RenderSchemes* schemes = m_project ? m_project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

RenderSchemes::Render* DenseVoxelActionMenuState::CurrentProjectRender() const
{
    VoxelProject* project = GetCurrentProject();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

int DenseVoxelActionMenuState::DataType() const
{
    return m_project ? int(m_project->GetProjectFile().GetDataType()) : 0;
}

void DenseVoxelActionMenuState::OnSlider(const GUIAction& event)
{
    RenderSchemes::Render* render = ProjectRender();
    if (!render || !std::isfinite(event.valueA))
    {
        if (render)
            VE_LOG_WARNING("Slider \"%s\" ignored: its value is no number", event.argument.c_str());
        return;
    }
    const std::string& name = event.argument;
    const float value = event.valueA;
    const bool final = !event.ongoing;
    MarkUnsaved();
    SetSliderFocus(name, event.ongoing);
    m_project->SetIsAdjustingUniforms(event.ongoing);
    // Sharing, statistics and the key frame follow the release, not every step of a drag,
    // and share the value the release gives.
    auto finish = [&](bool statistics)
    {
        if (!final)
            return;
        ShareRenderSettings();
        KeyFrame();
        if (statistics)
            RefreshStatistics();
    };

    const int s = int(m_project->GetChannelControlState());
    ChannelToggleList* wrist = m_machine->GetWristMenu();
    if (s >= 1 && s <= 4)
    {
        // The brightness of a channel switched off at its minimum: moving it away switches
        // the channel on again, moving it to the minimum switches it off.
        if (name == "Brightness")
        {
            std::optional<float> minimum;
            if (s == 4)
            {
                RenderSchemes::Render* current = CurrentProjectRender();
                if (auto* p = current ? current->FindFloatSlider(k_channel4Brightness) : nullptr)
                    minimum = p->min;
            }
            else if (auto* p = render->FindVec3Slider("Brightness"))
                minimum = p->min[s - 1];
            auto* box = dynamic_cast<Button*>(Find(ChannelBoxName(s)));
            if (minimum && box)
            {
                if (value != *minimum)
                {
                    if (!box->IsChecked())
                    {
                        box->SetChecked(true);
                        RefreshThresholdSlider(s - 1);
                    }
                }
                else
                    box->SetChecked(false);
            }
        }
        if (auto* p = render->FindVec4Slider(name))
        {
            p->value[s - 1] = value;
            SetLabel(name, Printed(value));
            finish(true);
            return;
        }
        if (s == 4 && name == "Brightness")
        {
            if (auto* p = render->FindFloatSlider(k_channel4Brightness))
            {
                p->value = value;
                if (auto* b = render->FindVec3Slider("Brightness"))
                {
                    RenderSchemes::Render::Vec3Slider shown = *b;
                    shown.value[0] = value;
                    SetLabel("Brightness", FormatVec3SliderComponent(shown, 0));
                }
                if (wrist)
                    wrist->SetChannelChecked(3, value == p->min);
                finish(true);
                return;
            }
        }
        if (auto* p = render->FindVec3Slider(name); p && s <= 3)
        {
            p->value[s - 1] = value;
            RenderSchemes::Render::Vec3Slider shown = *p;
            shown.value[0] = value;
            SetLabel(name, FormatVec3SliderComponent(shown, 0));
            if (name == "Brightness" && wrist)
                wrist->SetChannelChecked(s - 1, value == p->min[0]);
            finish(true);
            return;
        }
    }
    if (auto* p = render->FindFloatSlider(name))
    {
        p->value = value;
        SetLabel(name, FormatSliderValue(*p));
        finish(name != "Performance" && name != "Opacity");
        return;
    }
    // A parameter this render lacks: nothing changed, but a release still shares.
    if (final)
        ShareRenderSettings();
}

void DenseVoxelActionMenuState::OnDoubleSlider(const GUIAction& event)
{
    RenderSchemes::Render* render = ProjectRender();
    if (!render)
        return;
    if (!std::isfinite(event.valueA) || !std::isfinite(event.valueB))
    {
        VE_LOG_WARNING("Double slider \"%s\" ignored: its values are no numbers",
                       event.argument.c_str());
        return;
    }
    const std::string& name = event.argument;
    const float a = event.valueA;
    const float b = event.valueB;
    MarkUnsaved();
    SetSliderFocus(name, event.ongoing);
    m_project->SetIsAdjustingUniforms(event.ongoing);

    const int s = int(m_project->GetChannelControlState());
    const int type = DataType();
    auto showEnds = [&](const RenderSchemes::Render::Vec2Slider& t, bool cut)
    {
        const glm::vec2 native = t.GetNativeValue();
        if (IsIntegerVolume(type))
        {
            SetLabel(name + "Min", IntegerLabel(native.x, type));
            SetLabel(name + "Max", IntegerLabel(native.y, type));
        }
        else
        {
            SetLabel(name + "Min", cut ? FormatValue(native.x) : Printed(native.x));
            SetLabel(name + "Max", cut ? FormatValue(native.y) : Printed(native.y));
        }
    };
    if (s >= 1 && s <= 4)
    {
        const int i = s - 1;
        auto* low = render->FindVec4Slider("RGBA " + name + " Low");
        auto* high = render->FindVec4Slider("RGBA " + name + " High");
        auto* parameter = render->FindVec2Slider(name);
        if (low && high && parameter)
        {
            low->value[i] = std::min(a, b);
            high->value[i] = std::max(a, b);
            RenderSchemes::Render::Vec2Slider t = *parameter;
            t.value = glm::vec2(low->value[i], high->value[i]);
            showEnds(t, true);
            SetDoubleSliderSteps(dynamic_cast<DoubleSlider*>(Find(name)), t);
            if (name == "Threshold")
                if (auto* box = dynamic_cast<Button*>(Find(ChannelBoxName(s)));
                    box && !box->IsChecked())
                {
                    box->SetChecked(true);
                    RefreshBrightnessSlider(i);
                    if (ChannelToggleList* wrist = m_machine->GetWristMenu())
                        wrist->SetChannelChecked(i, false);
                }
        }
    }
    else
    {
        for (RenderSchemes::Render::Vec2Slider& p : *render->GetVect2())
        {
            if (p.name != name)
                continue;
            p.value = glm::vec2(a, b);
            const glm::vec2 native = p.GetNativeValue();
            if (native.x > native.y)
                p.value = glm::vec2(b, a);
            showEnds(p, false);
            SetDoubleSliderSteps(dynamic_cast<DoubleSlider*>(Find(name)), p);
        }
    }
    if (!event.ongoing)
    {
        ShareRenderSettings();
        KeyFrame();
        RefreshStatistics();
    }
}

void DenseVoxelActionMenuState::OnWristSlider(const GUIAction& event)
{
    int c = -1;
    const std::string& text = event.argument;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), c);
    if (text.empty() || error != std::errc() || rest != text.data() + text.size() || c < 0 ||
        c > 3 || std::isnan(event.valueA))
    {
        VE_LOG_WARNING("Wrist slider \"%s\" ignored: channels are 0 to 3 with a number as value",
                       text.c_str());
        return;
    }
    RenderSchemes::Render* render = ProjectRender();
    if (!render)
        return;
    if (c == 3)
    {
        if (auto* p = render->FindFloatSlider(k_channel4Brightness))
        {
            p->value = event.valueA;
            if (int(m_project->GetChannelControlState()) == 4)
                SetLabel(k_channel4Brightness, FormatSliderValue(*p));
        }
    }
    else if (auto* p = render->FindVec3Slider("Brightness"))
        p->value[c] = event.valueA;
    ShareRenderSettings();
    m_needsRebuild = true;
    KeyFrame();
}

void DenseVoxelActionMenuState::OnStep(const GUIAction& event, int operation)
{
    GuiElement* element = Find(event.argument);
    GUIAction step;
    step.argument = event.argument;
    step.checked = false;
    step.ongoing = false;
    if (operation == 0 || operation == 3)
    {
        auto* slider = dynamic_cast<Slider*>(element);
        if (!slider)
            return;
        operation == 0 ? slider->StepUp() : slider->StepDown();
        step.action = "slider_action";
        step.valueA = slider->GetValue();
    }
    else
    {
        auto* slider = dynamic_cast<DoubleSlider*>(element);
        if (!slider)
            return;
        switch (operation)
        {
        case 1:
            slider->StepUpA();
            break;
        case 2:
            slider->StepUpB();
            break;
        case 4:
            slider->StepDownA();
            break;
        default:
            slider->StepDownB();
            break;
        }
        step.action = "double_slider_action";
        step.valueA = slider->GetValueA();
        step.valueB = slider->GetValueB();
    }
    const auto handler = m_eventHandlers.find(step.action);
    if (handler != m_eventHandlers.end())
        handler->second(step);
}

void DenseVoxelActionMenuState::SetSliderFocus(const std::string& name, bool dragging)
{
    GuiElement* background = Find("Background");
    GuiElement* body = background ? background->FindChild("body") : nullptr;
    GuiElement* panel = body ? body->FindChild("SliderPanel") : nullptr;
    GuiElement* box = body ? body->FindChild("SliderBox") : nullptr;
    const glm::vec4 clear(0.0f);
    if (background)
        background->SetChildrenColor("body", dragging, dragging ? clear : m_backgroundColor);
    if (body)
        body->SetChildrenColor("SliderPanel", dragging, clear);
    if (panel)
        panel->SetChildrenColor("SliderBox", dragging, dragging ? clear : m_sliderPanelColor);
    if (box)
        box->SetChildrenColor("RootAutoGeneratedSliders", dragging,
                              dragging ? clear : m_sliderBoxColor);

    auto row = [&](GuiElement* r)
    {
        auto* title = dynamic_cast<Label*>(r->FindChild("Title"));
        if (!title || title->GetText() != name)
        {
            r->SetVisible(!dragging);
            return;
        }
        if (GuiElement* histogram = r->FindChild("SliderHistogram"))
        {
            histogram->SetVisible(dragging);
            r->ApplyToChild(
                0,
                [&](GuiElement* first)
                {
                    auto* slider = dynamic_cast<DoubleSlider*>(first);
                    if (auto* bars = dynamic_cast<Histogram*>(histogram); bars && slider)
                        bars->SetXThresholds(glm::vec2(HistogramPosition(slider->GetValueA()),
                                                       HistogramPosition(slider->GetValueB())));
                });
        }
    };
    if (GuiElement* sliders = Find("RootAutoGeneratedSliders"))
        for (size_t i = 0; i < sliders->GetChildCount(); ++i)
            if (sliders->GetChild(i)->GetName() != "ChannelControls")
                row(sliders->GetChild(i));
    if (m_project && m_project->GetChannelCount() > 1)
    {
        if (GuiElement* e = Find("ChannelButtonBackground"))
            e->SetVisible(!dragging);
        if (GuiElement* e = Find("ChannelButtonsAnchor"))
            e->SetVisible(!dragging);
        if (GuiElement* divider = Find("ChannelSelectorDivider"))
            divider->SetChildrenColor("ChannelSliders", dragging, clear);
        if (GuiElement* sliders = Find("ChannelSliders"))
            for (size_t i = 0; i < sliders->GetChildCount(); ++i)
                if (sliders->GetChild(i)->GetName() != "ChannelControls")
                    row(sliders->GetChild(i));
    }
    RenderSchemes::Render* render = ProjectRender();
    if (GuiElement* lut = Find("LUTPanel"))
        lut->SetVisible(render && render->IsOptionEnabled("COLORMAP") && !dragging);
    if (GuiElement* toggle = Find("TimeSeriesSegmentationToggle"))
    {
        const bool shown = m_project && m_project->GetFrameCount() > 1 && !dragging;
        toggle->SetVisible(shown);
        toggle->SetEnabled(shown);
    }
    SetSliderFocusViews(dragging);
}

void DenseVoxelActionMenuState::RefreshBrightnessSlider(int channel)
{
    if (channel < 0 || channel > 3)
        return;
    if (RenderSchemes::Render* current = CurrentProjectRender())
        current->ToggleIntensityByChannel(channel, true,
                                          dynamic_cast<RenderSchemesServices*>(GetCore()));
    RenderSchemes::Render* render = ProjectRender();
    auto* slider = dynamic_cast<Slider*>(Find("Brightness"));
    if (!render || !slider)
        return;
    if (int(m_project->GetChannelControlState()) == 4)
    {
        if (auto* p = render->FindFloatSlider(k_channel4Brightness))
        {
            slider->SetValue(p->value);
            SetLabel(k_channel4Brightness, FormatSliderValue(*p));
        }
    }
    else if (auto* p = render->FindVec3Slider("Brightness"); p && channel < 3)
    {
        slider->SetValue(p->value[channel]);
        SetLabel("Brightness", FormatVec3SliderComponent(*p, channel));
    }
}

void DenseVoxelActionMenuState::RefreshThresholdSlider(int channel)
{
    if (channel < 0 || channel > 3)
        return;
    if (RenderSchemes::Render* current = CurrentProjectRender())
        current->ToggleThresholdByChannel(channel, true);
    RenderSchemes::Render* render = ProjectRender();
    if (!render)
        return;
    auto* low = render->FindVec4Slider("RGBA Threshold Low");
    auto* high = render->FindVec4Slider("RGBA Threshold High");
    auto* parameter = render->FindVec2Slider("Threshold");
    if (!low || !high || !parameter)
        return;
    if (auto* slider = dynamic_cast<DoubleSlider*>(Find("Threshold")))
    {
        slider->SetValueA(low->value[channel]);
        slider->SetValueB(high->value[channel]);
    }
    RenderSchemes::Render::Vec2Slider t = *parameter;
    t.value = glm::vec2(low->value[channel], high->value[channel]);
    const int type = DataType();
    const glm::vec2 native = t.GetNativeValue();
    SetLabel("ThresholdMin", IsIntegerVolume(type) ? IntegerLabel(native.x, type)
                                                   : FormatVec2SliderComponent(t, 0));
    SetLabel("ThresholdMax", IsIntegerVolume(type) ? IntegerLabel(native.y, type)
                                                   : FormatVec2SliderComponent(t, 1));
}
