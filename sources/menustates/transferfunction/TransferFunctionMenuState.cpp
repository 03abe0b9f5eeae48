#include "menustates/transferfunction/TransferFunctionMenuState.h"

#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/WorldStateKeyFrame.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/MultiSlider.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/FBO.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The menu's own document.
constexpr uint64_t k_heardMask = 1;

// The argument as the menus take an index: the number it starts with, 0 without one.
int LeadingNumber(const std::string& text)
{
    return std::atoi(text.c_str());
}

void ForEachChild(GuiElement* element, const auto& work)
{
    if (element)
        for (size_t i = 0; i < element->GetChildCount(); ++i)
            work(element->GetChild(i));
}

void SetChildrenEnabled(GuiElement* element, bool enabled)
{
    ForEachChild(element, [&](GuiElement* child) { child->SetEnabled(enabled); });
}

// An array uniform by the name of its first element, or by its bare name.
UniformInfo ArrayUniform(const Qe::Shader& shader, const std::string& name)
{
    UniformInfo info = shader.GetUniform(name);
    if (info.location == -1 && name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
        info = shader.GetUniform(name.substr(0, name.size() - 3));
    return info;
}

// The two kinds of uniform array the editor uploads: their material type, how the
// material stores the first element and how GL takes the whole array.
void StoreFirst(const ShaderParameter& p, ShaderValueBlock& block, const glm::vec4& v)
{
    p.SetVec4(block, v);
}
void StoreFirst(const ShaderParameter& p, ShaderValueBlock& block, const glm::vec2& v)
{
    p.SetVec2(block, v);
}
void Upload(GLint location, GLsizei count, const glm::vec4* v)
{
    OpenGL::Get().Uniform4fv(location, count, &v[0].x);
}
void Upload(GLint location, GLsizei count, const glm::vec2* v)
{
    OpenGL::Get().Uniform2fv(location, count, &v[0].x);
}
constexpr auto MaterialType(const glm::vec4*)
{
    return Qe::Shader::QE_FLOAT_VEC4;
}
constexpr auto MaterialType(const glm::vec2*)
{
    return Qe::Shader::QE_FLOAT_VEC2;
}

// Uploads a whole uniform array to the element's program. The material keeps the first
// element only (its value block holds one per uniform), so that one is stored there too and
// every draw uploads the same value for it.
template <typename Vec>
void SetUniformArray(GuiElement* element, const char* name, const Vec* values, int count)
{
    const MaterialPtr& material = element ? element->GetRenderProxy().GetMaterial() : nullptr;
    Qe::Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader || count <= 0)
        return;
    if (ShaderParameter* first = material->FindParameter(name);
        first && first->GetType() == MaterialType(values))
        StoreFirst(*first, material->m_values, values[0]);
    const UniformInfo info = ArrayUniform(*shader, name);
    if (info.location == -1)
        return;
    shader->Use();
    Upload(info.location, GLsizei(std::min(count, std::max(info.size, 1))), values);
}

void SetMaterialVec4(GuiElement* element, const char* name, const glm::vec4& value)
{
    const MaterialPtr& material = element ? element->GetRenderProxy().GetMaterial() : nullptr;
    if (!material)
        return;
    if (ShaderParameter* p = material->FindParameter(name);
        p && p->GetType() == Qe::Shader::QE_FLOAT_VEC4)
        p->SetVec4(material->m_values, value);
}

void SetMaterialVec3(GuiElement* element, const char* name, const glm::vec3& value)
{
    const MaterialPtr& material = element ? element->GetRenderProxy().GetMaterial() : nullptr;
    if (material)
        material->SetVec3Parameter(name, value.x, value.y, value.z);
}

glm::vec3 ToLinear(const glm::vec3& display)
{
    return glm::vec3(std::pow(display.r, 2.2f), std::pow(display.g, 2.2f),
                     std::pow(display.b, 2.2f));
}
} // namespace

TransferFunctionMenuState::TransferFunctionMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
    m_anchorTemplate = GUILoader::Instance().LoadDOC("MultiSliderAnchorTemplate.xml");
    m_presetButtonTemplate = GUILoader::Instance().LoadDOC("PresetMenuButtonTemplate.xml");
    if (VoxelProject* project = GetCurrentProject())
        if (RenderSchemes* schemes = project->GetRenderSchemes())
            m_transferFunction = schemes->GetTransferFunction();
}

::TransferFunction* TransferFunctionMenuState::CurrentFunction() const
{
    VoxelProject* project = GetCurrentProject();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetTransferFunction() : nullptr;
}

bool TransferFunctionMenuState::IsFunctionLive() const
{
    return m_transferFunction && CurrentFunction() == m_transferFunction;
}

TransferFunctionMenuState::~TransferFunctionMenuState()
{
    // The project (and its function) may be gone before the menus are.
    if (IsFunctionLive())
    {
        m_transferFunction->SetLocked(false);
        if (m_root)
            SetDragFocus(false);
    }
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    // Retired elements were detached from the tree: they are this state's to delete.
    for (GuiElement* element : m_retiredElements)
        delete element;
    delete m_anchorTemplate;
    delete m_presetButtonTemplate;
}

GuiElement* TransferFunctionMenuState::Find(const std::string& name) const
{
    return m_root ? m_root->FindChild(name) : nullptr;
}

// Out of the tree and deaf at once (a multi-slider's handles are its children by index),
// deleted at the next tick: the element may be the one whose event is being handled.
void TransferFunctionMenuState::Retire(GuiElement* element)
{
    if (!element || !m_root ||
        std::find(m_retiredElements.begin(), m_retiredElements.end(), element) !=
            m_retiredElements.end())
        return;
    element->UnregisterInput();
    m_root->RemoveChild(element);
    m_retiredElements.push_back(element);
}

void TransferFunctionMenuState::Load()
{
    if (!m_transferFunction)
        return;
    if (Qe::EventManager* events = GetEventManager())
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_heardMask);
    m_root = GUILoader::Instance().LoadDOC("TransferFunctionMenu.xml");
    if (!m_root)
        return;
    if (GuiElement* label = Find("RemoveOpacityAnchorLabel"))
        label->SetVisible(m_isRemovingOpacityAnchor);
    // The picker's "u_color" is its hue (three components, kept by its material): the proxy
    // must not upload an element colour over it.
    if (GuiElement* picker = Find("ColorPicker"))
        picker->GetRenderProxy().ClearInstanceColors();
    (void)m_presets.Load();
    RebuildColorAnchors();
    ShowPresetPage(0);
    ShowColorMenu(false, false);
    ShowPresetMenu(false);
    ShowPresetOptions(!m_currentPresetName.empty());

    std::vector<glm::vec4> bins;
    VoxelProject* project = GetCurrentProject();
    if (OctreeDriver* octree = project ? project->GetOctree() : nullptr)
        bins = octree->GetHistogram();
    if (bins.empty())
    {
        m_histogramPending = true;
        if (project)
            project->CreateHistogram();
        bins.assign(1, glm::vec4(0.0f));
    }
    SetHistogram(bins);
    UpdateTransferFunctionView(true);
}

void TransferFunctionMenuState::SetHistogram(const std::vector<glm::vec4>& bins)
{
    GuiElement* histogram = Find("TransferFunctionHistogram");
    if (auto* bars = dynamic_cast<Histogram*>(histogram))
        bars->SetValues(bins);
    SetMaterialVec4(histogram, "u_opacityColor",
                    GUILoader::Instance().GetColorVariable("AccentSolid"));
}

void TransferFunctionMenuState::ShowPresetOptions(bool shown)
{
    if (GuiElement* options = Find("PresetOptions"))
    {
        options->SetVisible(shown);
        SetChildrenEnabled(options, shown);
    }
}

void TransferFunctionMenuState::Tick(float)
{
    for (GuiElement* element : m_retiredElements)
        delete element;
    m_retiredElements.clear();
    if (!m_root)
        return;
    // Another project (or none) became current: edit its function, or leave.
    if (!IsFunctionLive())
    {
        m_transferFunction = CurrentFunction();
        if (!m_transferFunction)
        {
            m_machine->PopState();
            return;
        }
        RebuildColorAnchors();
        UpdateTransferFunctionView(false);
    }
    if (!m_histogramPending)
        return;
    VoxelProject* project = GetCurrentProject();
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    const std::vector<glm::vec4> bins = octree ? octree->GetHistogram() : std::vector<glm::vec4>();
    if (bins.empty())
        return;
    m_histogramPending = false;
    SetHistogram(bins);
    UpdateTransferFunctionView(true);
}

void TransferFunctionMenuState::OnBack()
{
    delete m_anchorTemplate;
    m_anchorTemplate = nullptr;
    delete m_presetButtonTemplate;
    m_presetButtonTemplate = nullptr;
    m_machine->PopState();
}

void TransferFunctionMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    // Until the next tick rebinds, a function of a project that is gone is not touched.
    if (!m_root || !IsFunctionLive())
        return;
    const std::string& a = event.action;
    if (a == "transferFunction_exit")
    {
        GuiElement* main = Find("TransferFunctionMenu");
        if (main && main->IsVisible())
        {
            ShowPresetMenu(false);
            OnBack();
            return;
        }
        ShowColorMenu(false, false);
        ShowPresetMenu(false);
    }
    else if (a == "closeMenu")
    {
        ShowColorMenu(false, false);
        ShowPresetMenu(false);
    }
    else if (a == "dragHistogram")
    {
        GuiElement* histogram = Find("TransferFunctionHistogram");
        if (!histogram || histogram->GetHalfSize().x <= 0.0f || histogram->GetHalfSize().y <= 0.0f)
            return;
        const glm::vec2 c = histogram->GetCenter();
        const glm::vec2 h = histogram->GetHalfSize();
        const float u = (event.valueA - c.x + h.x) / (2.0f * h.x);
        const float v = (event.valueB - c.y + h.y) / (2.0f * h.y);
        EditOpacityAnchor(u, v, event.ongoing);
        m_transferFunction->SetLocked(event.ongoing);
        if (GuiElement* window = Find("PresetWindow"))
        {
            window->SetEnabled(false);
            SetChildrenEnabled(window, false);
        }
    }
    else if (a == "removeOpacityAnchor")
    {
        if (m_transferFunction->GetOpacities().empty())
            return;
        m_isRemovingOpacityAnchor = !m_isRemovingOpacityAnchor;
        if (GuiElement* label = Find("RemoveOpacityAnchorLabel"))
            label->SetVisible(m_isRemovingOpacityAnchor);
    }
    else if (a == "colorSliderChange")
    {
        const int index = LeadingNumber(event.argument);
        SetDragFocus(event.ongoing);
        m_transferFunction->SetColorPosition(index, std::clamp(event.valueA, 0.0f, 1.0f));
        UpdateTransferFunctionView(true);
    }
    else if (a == "openColorMenu")
        ShowColorMenu(true, false);
    else if (a == "openEditColorMenu")
    {
        m_editedColorIndex = LeadingNumber(event.argument);
        ShowColorMenu(true, true);
    }
    else if (a == "slide_hue")
    {
        SetMaterialVec3(Find("ColorPicker"), "u_color", HueColor(event.valueA));
        if (auto* cursor = dynamic_cast<Draggable*>(Find("ColorPickerCursor")))
            PickColor(cursor->GetPosition().x, cursor->GetPosition().y);
    }
    else if (a == "dragColor")
    {
        GuiElement* picker = Find("ColorPicker");
        if (!picker)
            return;
        const glm::vec2 c = picker->GetCenter();
        const glm::vec2 e = picker->GetHalfSize();
        const float x = std::min(std::max(event.valueA, c.x - e.x + 0.02f), c.x + e.x - 0.02f);
        const float y = std::min(std::max(event.valueB, c.y - e.y + 0.02f), c.y + e.y - 0.02f);
        if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
            display->HideCursor(event.pointer);
        if (auto* cursor = dynamic_cast<Draggable*>(Find("ColorPickerCursor")))
            cursor->SetPosition(glm::vec2(x, y));
        PickColor(x, y);
    }
    else if (a == "addColor")
    {
        ShowColorMenu(false, false);
        m_transferFunction->AddColor(ToLinear(m_pickedColor));
        AddColorAnchor(m_pickedColor, 1.0f);
        UpdateTransferFunctionView(true);
    }
    else if (a == "editColor")
    {
        ShowColorMenu(false, false);
        m_transferFunction->SetColor(m_editedColorIndex, ToLinear(m_pickedColor));
        if (GuiElement* anchor = Find("ColorSlider"))
            if (GuiElement* mine = anchor->FindChild(std::to_string(m_editedColorIndex)))
                if (GuiElement* back = mine->FindChild("SliderButtonBackground"))
                    back->GetRenderProxy().SetColor(glm::vec4(m_pickedColor, 1.0f));
        UpdateTransferFunctionView(true);
    }
    else if (a == "removeColor")
    {
        ShowColorMenu(false, false);
        auto* slider = dynamic_cast<MultiSlider*>(Find("ColorSlider"));
        if (!slider || m_editedColorIndex < 0 || m_editedColorIndex >= m_colorAnchorCount)
            return;
        m_transferFunction->RemoveColor(m_editedColorIndex);
        Retire(slider->FindChild(std::to_string(m_editedColorIndex)));
        slider->RemoveValue(m_editedColorIndex);
        for (int i = m_editedColorIndex + 1; i < m_colorAnchorCount; ++i)
            if (GuiElement* anchor = slider->FindChild(std::to_string(i)))
            {
                anchor->SetName(std::to_string(i - 1));
                if (auto* button = dynamic_cast<GuiWidget*>(anchor->FindChild("SliderButton")))
                    button->SetArgument(std::to_string(i - 1));
            }
        --m_colorAnchorCount;
        UpdateTransferFunctionView(true);
    }
    else if (a == "openPresetMenu")
        ShowPresetMenu(true);
    else if (a == "applyPreset")
    {
        ApplyPreset(event.argument, false);
        m_currentPresetName = event.argument;
        RebuildColorAnchors();
        UpdateTransferFunctionView(true);
        ShowPresetMenu(false);
        ShowPresetOptions(true);
    }
    else if (a == "applyDefaultPreset")
    {
        ApplyPreset(m_currentPresetName, true);
        RebuildColorAnchors();
        UpdateTransferFunctionView(true);
    }
    else if (a == "savePreset")
        SavePreset(m_currentPresetName);
    else if (a == "clearPreset")
    {
        m_currentPresetName.clear();
        m_transferFunction->SetPoints({}, {});
        RebuildColorAnchors();
        UpdateTransferFunctionView(true);
        ShowPresetOptions(false);
    }
    else if (a == "previousPresetPage")
    {
        if (m_presetPage >= 1)
            ShowPresetPage(--m_presetPage);
    }
    else if (a == "nextPresetPage")
    {
        if (m_presetPage < m_presets.GetLastPage())
            ShowPresetPage(++m_presetPage);
    }
}

void TransferFunctionMenuState::EditOpacityAnchor(float u, float v, bool inProgress)
{
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    const TransferFunctionOpacities points = m_transferFunction->GetOpacities();
    float best = 1000.0f;
    int index = -1;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float d = std::hypot(points[i].first - u, points[i].second - v);
        if (d < best)
        {
            best = d;
            index = int(i);
        }
    }
    const auto move = [&]
    {
        m_transferFunction->SetOpacityPosition(index, u);
        m_transferFunction->SetOpacity(index, v);
    };
    if (index >= 0 && best < k_pickRadius)
    {
        if (!m_isRemovingOpacityAnchor)
        {
            SetDragFocus(inProgress);
            move();
            UpdateTransferFunctionView(!inProgress);
        }
        else if (inProgress)
            UpdateTransferFunctionView(false);
        else
        {
            m_transferFunction->RemoveOpacity(index);
            m_isRemovingOpacityAnchor = false;
            if (GuiElement* label = Find("RemoveOpacityAnchorLabel"))
                label->SetVisible(false);
            UpdateTransferFunctionView(true);
        }
    }
    else if (inProgress && m_wasPressed)
    {
        SetDragFocus(true);
        if (index >= 0)
            move();
    }
    else if (inProgress && !m_isRemovingOpacityAnchor)
        m_transferFunction->AddOpacity(v, u);
    m_wasPressed = inProgress;
}

void TransferFunctionMenuState::AddColorAnchor(const glm::vec3& color, float position)
{
    auto* slider = dynamic_cast<MultiSlider*>(Find("ColorSlider"));
    if (!slider || !m_anchorTemplate)
        return;
    GuiElement* copy = m_anchorTemplate->CloneTree();
    GuiElement* anchor = copy->FindChild("SliderAnchor");
    if (!anchor)
    {
        delete copy;
        return;
    }
    copy->RemoveChild(anchor);
    delete copy;
    anchor->SetName(std::to_string(m_colorAnchorCount));
    delete anchor->RemoveChildByName("SliderValue");
    if (auto* button = dynamic_cast<GuiWidget*>(anchor->FindChild("SliderButton")))
    {
        button->SetAction("openEditColorMenu");
        button->SetArgument(std::to_string(m_colorAnchorCount));
        if (GuiElement* back = button->FindChild("SliderButtonBackground"))
            back->GetRenderProxy().SetColor(glm::vec4(color, 1.0f));
    }
    slider->AddValue(anchor, position);
    if (Qe::EventManager* events = GetEventManager())
        anchor->RegisterInput(events, k_heardMask);
    ++m_colorAnchorCount;
}

void TransferFunctionMenuState::RebuildColorAnchors()
{
    auto* slider = dynamic_cast<MultiSlider*>(Find("ColorSlider"));
    if (!slider)
        return;
    for (int n = m_colorAnchorCount - 1; n >= 0; --n)
    {
        Retire(slider->FindChild(std::to_string(n)));
        slider->RemoveValue(n);
        --m_colorAnchorCount;
    }
    for (const auto& [position, color] : m_transferFunction->GetColors())
        AddColorAnchor(color, position);
}

void TransferFunctionMenuState::ShowMainMenu(bool shown)
{
    if (GuiElement* main = Find("TransferFunctionMenu"))
    {
        main->SetVisible(shown);
        SetChildrenEnabled(main, shown);
    }
    ForEachChild(Find("ColorSlider"),
                 [&](GuiElement* anchor)
                 {
                     if (GuiElement* button = anchor->FindChild("SliderButton"))
                         button->SetEnabled(shown);
                 });
}

void TransferFunctionMenuState::ShowColorMenu(bool open, bool edit)
{
    if (GuiElement* panel = Find("TransferFunctionColorMenu"))
        panel->SetVisible(open);
    SetChildrenEnabled(Find("ColorMenuBackground"), open);
    SetChildrenEnabled(Find("EditSliderButtons"), open);
    ShowMainMenu(!open);
    if (!open)
        return;
    m_pickedColor = glm::vec3(1.0f, 0.0f, 0.0f);
    GuiElement* picker = Find("ColorPicker");
    SetMaterialVec3(picker, "u_color", m_pickedColor);
    if (auto* cursor = dynamic_cast<Draggable*>(Find("ColorPickerCursor")); cursor && picker)
    {
        cursor->SetPosition(picker->GetCenter() + picker->GetHalfSize() - glm::vec2(0.02f));
        cursor->SetEnabled(false);
    }
    if (auto* hue = dynamic_cast<Slider*>(Find("HueSlider")))
        hue->SetValue(0.0f);
    if (GuiElement* preview = Find("ColorPreview"))
        preview->GetRenderProxy().SetColor(glm::vec4(m_pickedColor, 1.0f));
    for (const char* name : {"EditColorPreview", "EditColorLabels", "EditSliderButtons"})
        if (GuiElement* element = Find(name))
            element->SetVisible(edit);
    SetChildrenEnabled(Find("EditSliderButtons"), edit);
    if (GuiElement* add = Find("AddButton"))
    {
        add->SetVisible(!edit);
        add->SetEnabled(!edit);
    }
    if (edit)
        if (GuiElement* slider = Find("ColorSlider"))
            if (GuiElement* anchor = slider->FindChild(std::to_string(m_editedColorIndex)))
                if (GuiElement* back = anchor->FindChild("SliderButtonBackground"))
                    if (GuiElement* preview = Find("EditColorPreview"))
                    {
                        // The proxy keeps linear colour; hand the display colour back.
                        const glm::vec4 linear = back->GetRenderProxy().GetColor();
                        preview->GetRenderProxy().SetColor(glm::vec4(
                            std::pow(linear.r, 1.0f / 2.2f), std::pow(linear.g, 1.0f / 2.2f),
                            std::pow(linear.b, 1.0f / 2.2f), linear.a));
                    }
}

void TransferFunctionMenuState::PickColor(float x, float y)
{
    VirtualDisplay* display = m_machine->GetVirtualDisplay();
    if (!m_root || !display)
        return;
    const glm::vec2 half = m_root->GetHalfSize();
    if (half.x <= 0.0f || half.y <= 0.0f)
        return;
    const float u = (x + half.x) / (2.0f * half.x);
    const float v = (y + half.y) / (2.0f * half.y);
    const ViewSurface surface = display->GetSurface(VirtualDisplay::kMainView);
    Qe::FBO* target = display->GetFrameBuffer(VirtualDisplay::kMainView);
    if (!target || surface.width <= 0 || surface.height <= 0)
        return;
    const int px = std::clamp(int(float(surface.width) * u), 0, surface.width - 1);
    const int py = std::clamp(int(float(surface.height) * v), 0, surface.height - 1);
    auto& gl = OpenGL::Get();
    GLint previous = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    target->BindForRead();
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    gl.ReadPixels(px, py, 1, 1, GL_RGB, GL_FLOAT, rgb);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    m_pickedColor = glm::vec3(rgb[0], rgb[1], rgb[2]);
    if (GuiElement* preview = Find("ColorPreview"))
        preview->GetRenderProxy().SetColor(glm::vec4(m_pickedColor, 1.0f));
}

glm::vec3 TransferFunctionMenuState::HueColor(float h)
{
    const float x = 1.0f - std::abs(std::fmod(h * 0.016666668f, 2.0f) - 1.0f);
    const int sector = h > 300.0f   ? 5
                       : h > 240.0f ? 4
                       : h > 180.0f ? 3
                       : h > 120.0f ? 2
                       : h > 60.0f  ? 1
                                    : 0;
    switch (sector)
    {
    case 0:
        return {1.0f, x, 0.0f};
    case 1:
        return {x, 1.0f, 0.0f};
    case 2:
        return {0.0f, 1.0f, x};
    case 3:
        return {0.0f, x, 1.0f};
    case 4:
        return {x, 0.0f, 1.0f};
    default:
        return {1.0f, 0.0f, x};
    }
}

void TransferFunctionMenuState::SetDragFocus(bool dragging)
{
    const glm::vec4 clear(0.0f);
    if (GuiElement* background = Find("Background"))
        background->SetChildrenColor("body", dragging,
                                     GUILoader::Instance().GetColorVariable("Background"));
    if (GuiElement* body = Find("body"))
        body->SetChildrenColor("TransferFunctionMenu", dragging, clear);
    for (const char* name : {"TransferFunctionColorMenu", "TransferFunctionPresetMenu"})
        if (GuiElement* panel = Find(name))
            panel->SetVisible(false);
    ForEachChild(Find("PresetOptions"),
                 [&](GuiElement* child) { child->SetVisible(!m_currentPresetName.empty()); });
    GuiElement* histogram = Find("TransferFunctionHistogram");
    if (GuiElement* main = Find("TransferFunctionMenu"))
        main->SetChildrenColor("TransferFunctionHistogram", dragging, clear);
    if (GuiElement* slider = Find("ColorSlider"); slider && histogram)
        slider->SetVisible(histogram->IsVisible());
    if (GuiElement* label = Find("RemoveOpacityAnchorLabel"))
        label->SetVisible(m_isRemovingOpacityAnchor);
    if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
    {
        display->SetViewVisible(VirtualDisplay::kNavigationBar, !dragging);
        display->SetViewVisible(VirtualDisplay::kRightToolMenu, !dragging);
    }
}

void TransferFunctionMenuState::UpdateTransferFunctionView(bool broadcast)
{
    ProjectServices* core = GetCore();
    UpdateWorldStateKeyFrame(core ? core->GetKeyFrameManager() : nullptr);
    const Raster table = m_transferFunction->GetRaster();
    const uint8_t* texels = table.GetData();
    const bool noColors = m_transferFunction->GetColors().empty();
    for (int k = 0; k < k_tableSize - 1; ++k)
    {
        const uint8_t* t = texels ? texels + size_t(254 - k) * 4 : nullptr;
        glm::vec4 entry = t ? glm::vec4(t[0], t[1], t[2], t[3]) / 255.0f : glm::vec4(0.0f);
        if (noColors)
            entry = glm::vec4(1.0f, 1.0f, 1.0f, entry.a);
        m_colorTable[size_t(k)] = entry;
    }
    m_colorTable[k_tableSize - 1] = m_colorTable[k_tableSize - 2];

    std::vector<glm::vec2> anchors;
    for (const auto& [position, opacity] : m_transferFunction->GetOpacities())
        anchors.emplace_back(position, opacity);
    GuiElement* histogram = Find("TransferFunctionHistogram");
    SetUniformArray(histogram, "u_colors[0]", m_colorTable.data(), k_tableSize);
    if (const MaterialPtr& material =
            histogram ? histogram->GetRenderProxy().GetMaterial() : nullptr)
        if (ShaderParameter* count = material->FindParameter("u_numOpacityAnchors");
            count && count->GetType() == Qe::Shader::QE_INT)
            count->SetInt(material->m_values, int(anchors.size()));
    if (!anchors.empty())
        SetUniformArray(histogram, "u_opacityAnchors[0]", anchors.data(), int(anchors.size()));
    SetUniformArray(Find("ColorSlider"), "u_colors[0]", m_colorTable.data(), k_tableSize);
    OpenGL::Get().UseProgram(0);

    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    const int s = narration ? narration->GetState() : 0;
    const int m = client ? client->GetState() : 0;
    if (client && (s == 1 || (broadcast && m == 2 && s != 2 && s != 3)))
    {
        client->UpdateTransferFunctionColors(m_transferFunction->GetColors());
        client->UpdateTransferFunctionOpacity(m_transferFunction->GetOpacities());
    }
}

void TransferFunctionMenuState::ShowPresetMenu(bool open)
{
    SetChildrenEnabled(Find("PresetWindow"), open);
    if (GuiElement* panel = Find("TransferFunctionPresetMenu"))
        panel->SetVisible(open);
    ShowMainMenu(!open);
    if (!open)
        ForEachChild(Find("PresetOptions"),
                     [&](GuiElement* child) { child->SetVisible(!m_currentPresetName.empty()); });
}

void TransferFunctionMenuState::ShowPresetPage(int page)
{
    GuiElement* window = Find("PresetWindow");
    if (!window)
        return;
    while (window->GetChildCount() > 0)
        Retire(window->GetChild(0));
    float top = 0.0f;
    for (const std::string& name : m_presets.GetPage(page))
    {
        AddPresetButton(name, top);
        top += 0.17f;
    }
    if (Qe::EventManager* events = GetEventManager())
        window->RegisterInput(events, k_heardMask);
}

void TransferFunctionMenuState::AddPresetButton(const std::string& name, float top)
{
    GuiElement* window = Find("PresetWindow");
    if (!window || !m_presetButtonTemplate)
        return;
    GuiElement* copy = m_presetButtonTemplate->CloneTree();
    GuiElement* button = copy->FindChild("Button");
    if (!button)
    {
        delete copy;
        return;
    }
    copy->RemoveChild(button);
    delete copy;
    button->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, top);
    button->SetName(name);
    if (auto* widget = dynamic_cast<GuiWidget*>(button))
    {
        widget->SetAction("applyPreset");
        widget->SetArgument(name);
    }
    if (auto* label = dynamic_cast<Label*>(button->FindChild("ButtonLabel")))
        label->SetText(name, false);
    window->AddChild(button);
    if (Qe::EventManager* events = GetEventManager())
        button->RegisterInput(events, k_heardMask);
}

void TransferFunctionMenuState::ApplyPreset(const std::string& name, bool fromDefaults)
{
    const std::optional<TransferFunctionPreset> preset = m_presets.Find(name, fromDefaults);
    if (preset)
        m_transferFunction->SetPoints(preset->colors, preset->opacities);
}

void TransferFunctionMenuState::SavePreset(const std::string& name)
{
    const Ve::Status saved =
        m_presets.Save(name, {m_transferFunction->GetColors(), m_transferFunction->GetOpacities()});
    if (!saved)
        VE_LOG_WARNING("The preset \"%s\" was not saved: %s", name.c_str(), saved.Reason().c_str());
}
