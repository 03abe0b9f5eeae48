#include "toolchain/toolfactory/ControllerButtonLabels.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/toolfactory/ToolParameter.h"
#include "toolchain/toolfactory/detail/LabelRenderState.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

namespace
{
const char* const kRadialSuffixes[] = {"_up",     "_down",      "_left",     "_right", "_upRight",
                                       "_upLeft", "_downRight", "_downLeft", "_center"};

// The Oculus trigger of a tracing scene sits lower on the secondary controller.
constexpr float kOculusShift = -0.001819f;

bool IsVariantSuffix(const std::string& suffix)
{
    return suffix == "_dial" || suffix == "_grip" || suffix == "_menu" || suffix == "_trigger";
}

std::string StateKey(const pugi::xml_node& string)
{
    const std::string state = string.attribute("state").value();
    return state.empty() ? "0" : state;
}

glm::vec4 Vec4Of(const pugi::xml_node& element)
{
    return MakeVec4Parameter(element.attribute("value").value())->m_value;
}
} // namespace

ControllerButtonLabels::ControllerButtonLabels(ToolchainHost* host)
    : m_host(host), m_font(TextEngine::Instance().GetFontStyle("ControllerLabel"))
{
}

ControllerButtonLabels::~ControllerButtonLabels() = default;

std::string ControllerButtonLabels::TextLabelDevice(int32_t hardwareType)
{
    switch (hardwareType)
    {
    case 1:
        return "oculus";
    case 2:
        return "win";
    case 3:
        return "reverb";
    default:
        return "vive";
    }
}

std::string ControllerButtonLabels::TemplateDevice(int32_t hardwareType)
{
    switch (hardwareType)
    {
    case 0:
        return "vive";
    case 2:
        return "win";
    case 3:
        return "reverb";
    default:
        return "oculus";
    }
}

void ControllerButtonLabels::Load()
{
    m_loaded = true;
    LoadTemplate();
    Qe::FileHandle file = Qe::FileSystem::OpenFile(kConstantsFile);
    if (file.Valid())
        LoadConstantsFromText(file.ReadAllText());
}

void ControllerButtonLabels::LoadTemplate()
{
    m_labelTemplate.reset(GUILoader::Instance().LoadDOC(kTemplateFile));
    if (m_labelTemplate &&
        (!m_labelTemplate->FindChild("Action") || !m_labelTemplate->FindChild("Description")))
        VE_LOG_WARNING("%s has no labels \"Action\" and \"Description\": no template labels",
                       kTemplateFile);
    m_labelTarget = std::make_unique<Qe::FBO>();
    LabelRenderState saved; // the initialisation binds the target
    if (m_labelTarget->Init(kLabelWidth, kLabelHeight, false, true, true, false) != 0)
        m_labelTarget.reset();
}

void ControllerButtonLabels::LoadConstantsFromText(const std::string& text)
{
    m_loaded = true;
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    const pugi::xml_node constants = document.child("constants");
    for (pugi::xml_node v : constants.child("colors").children("vec4"))
        m_vectors[v.attribute("name").value()] = Vec4Of(v);
    const pugi::xml_node offsets = constants.child("offsets");
    for (const char* group : {"device", "component"})
        for (pugi::xml_node owner : offsets.children(group))
        {
            const std::string prefix = owner.attribute("name").value();
            for (pugi::xml_node v : owner.children("vec4"))
                m_vectors[prefix + v.attribute("name").value()] = Vec4Of(v);
        }
    TextEngine& engine = TextEngine::Instance();
    // Bytes 0-255; a damaged value (not finite, out of range) is clamped, not converted.
    glm::ivec4 fontColor(0);
    for (int c = 0; c < 4; ++c)
    {
        const float v = m_vectors["font_color"][c];
        fontColor[c] = std::isfinite(v) ? int(std::clamp(v, 0.0f, 255.0f)) : 0;
    }
    for (pugi::xml_node tool : constants.child("strings").children("tool"))
    {
        const std::string name = tool.attribute("name").value();
        for (pugi::xml_node s : tool.children("string"))
        {
            const std::string key = name + s.attribute("name").value() + StateKey(s);
            const std::string value = s.attribute("value").value();
            m_texts[key] = value;
            m_textSizes[key] = engine.MeasureText(value, fontColor, m_font);
        }
    }
    for (pugi::xml_node tool : constants.child("newStrings").children("tool"))
    {
        const std::string name = tool.attribute("name").value();
        for (pugi::xml_node s : tool.children("string"))
        {
            const std::string action = s.attribute("action").value();
            if (!action.empty())
                m_actions[name + s.attribute("name").value() + StateKey(s)] = {
                    action, s.attribute("description").value()};
        }
        m_actions[name + "menu_str_00"] = {"Press", "Menu"};
        m_actions[name + "face_str0"] = {"Press", "Switch Tool"};
        m_actions[name + "grip_str_00"] = {"Press", "Switch Tool"};
        m_actions[name + "mic_str0"] = {"Hold", "Voice Command"};
        m_actions[name + "menu_str_10"] = {"Hold", "Voice Command"};
    }
    for (pugi::xml_node icon : constants.child("icons").children("icon"))
        m_icons[icon.attribute("name").value()] = icon.attribute("value").value();
}

int32_t ControllerButtonLabels::HardwareType() const
{
    Qe::VR::IVR* vr = m_host->GetVR();
    return vr ? vr->GetDeviceType() : 5;
}

bool ControllerButtonLabels::IsTraceScene(Tool* tool) const
{
    DefaultToolScene* scene = tool ? tool->GetScene() : nullptr;
    return scene && scene->IsTraceModel();
}

bool ControllerButtonLabels::Required(const std::string& key, glm::vec4& value)
{
    auto it = m_vectors.find(key);
    if (it != m_vectors.end())
    {
        value = it->second;
        return true;
    }
    if (m_reportedKeys.insert(key).second)
        VE_LOG_WARNING("%s has no offset \"%s\": that controller mark is not drawn", kConstantsFile,
                       key.c_str());
    return false;
}

glm::vec3 ControllerButtonLabels::WorldPoint(const Qe::VR::IController& controller,
                                             const glm::vec4& offset) const
{
    const glm::vec3 room =
        controller.GetPosition() + glm::vec3(controller.GetOrientation() * offset);
    return m_host->GetVRWorldTransform().TransformPoint(room);
}

void ControllerButtonLabels::Update(Qe::VR::IControllerPtr controller, Tool* tool)
{
    if (!controller || !tool)
        return;
    if (tool->IsPrimary() && tool != m_primaryTool)
    {
        m_primaryTool = tool;
        m_primaryCache.clear();
    }
    if (!tool->IsPrimary() && tool != m_secondaryTool)
    {
        m_secondaryTool = tool;
        m_secondaryCache.clear();
    }
    if (!m_loaded)
        return;
    const bool primary = controller->GetIsRight();
    const int32_t type = HardwareType();
    const int32_t selector = m_host->GetVRSelectorState();
    if (ConfigManager::GetBoolVariable("showButtonLabels") && !m_host->IsCapturingKeyFrames() &&
        !m_host->IsCapturingPreview())
    {
        const int32_t s = tool->GetButtonLabelState();
        if (m_host->IsViewVisible(primary ? 11 : 10))
        {
            for (const char* suffix : kRadialSuffixes)
                DrawTextLabel(controller, tool, suffix, false, 0);
        }
        else if (type == 1)
        {
            Qe::VR::IVR* vr = m_host->GetVR();
            DrawTemplateLabel(controller, tool, "_menu", 0, 0);
            DrawTemplateLabel(controller, tool, "_grip", 0, 1);
            if (vr && vr->HasFaceButton())
                DrawTemplateLabel(controller, tool, "_face", 0, 0);
            else
                DrawTemplateLabel(controller, tool, "_grip", 0, 0);
            DrawTemplateLabel(controller, tool, "_trigger", s, 0);
            DrawTemplateLabel(controller, tool, "_trigger", s, 1);
            DrawTemplateLabel(controller, tool, "_dial", s, 0);
            DrawTemplateLabel(controller, tool, "_dial", s, 1);
            if (selector == 2 && !primary)
                DrawTemplateLabel(controller, tool, "_mic", 0, 0);
            else if (selector == 3)
                DrawTemplateLabel(controller, tool, "_menu", 0, 1);
        }
        else
        {
            DrawTextLabel(controller, tool, "_menu", true, 0);
            DrawTextLabel(controller, tool, "_grip", true, 0);
            DrawTextLabel(controller, tool, "_trigger", true, s);
            DrawTextLabel(controller, tool, "_dial", true, s);
            if (type == 1 || type == 3)
                DrawTextLabel(controller, tool, "_face", true, 0);
        }
    }
    if (!primary && selector == 2)
        DrawIcon(controller, tool, "mic");
    DrawIcon(controller, tool, "menu");
    if (type == 1 || type == 3 || type == 4)
        DrawIcon(controller, tool, "face");
}

void ControllerButtonLabels::DrawTextLabel(const Qe::VR::IControllerPtr& controller, Tool* tool,
                                           const std::string& suffix, bool withLeader,
                                           int32_t state)
{
    GeometryRenderer* renderer = m_host->GetGeometryRenderer();
    if (!renderer)
        return;
    const std::string key = tool->GetName() + suffix + "_str" + std::to_string(state);
    std::string text = m_texts[key];
    const RadialSlot slot = ParseRadialSlotSuffix(suffix);
    const bool radial = slot != RadialNone;
    std::string device = TextLabelDevice(HardwareType());
    if (radial)
    {
        device = "radialMenu";
        if (RadialMenuComponent* menu = tool->Find<RadialMenuComponent>())
            text = menu->GetButtonLabel(slot);
        else if (HexaRadialMenuComponent* hexa = tool->Find<HexaRadialMenuComponent>())
            text = hexa->GetButtonLabel(slot);
    }
    if (text.empty())
        return;
    const bool primary = controller->GetIsRight();
    if (text.find("Teleport") != std::string::npos &&
        (m_host->IsExhibitMode() || ConfigManager::GetBoolVariable("demoMode") ||
         !ConfigManager::GetBoolVariable(primary ? "primaryTeleport" : "secondaryTeleport")))
        return;
    const std::string hand = primary ? "_r" : "_l";
    std::string anchorKey;
    std::string referenceKey;
    glm::ivec2 size(0);
    if (device == "radialMenu")
    {
        anchorKey = device + suffix + "_offset";
        TextEngine& engine = TextEngine::Instance();
        const glm::ivec2 dpi = engine.GetDPI();
        engine.SetDPI(0, 0);
        size = engine.MeasureText(text, glm::ivec4(m_vectors["font_color"]), m_font);
        engine.SetDPI(dpi.x, dpi.y);
    }
    else
    {
        const std::string base = device == "vive" ? device + suffix : device + hand + suffix;
        anchorKey = base + "_offset";
        referenceKey = base + "_ref_offset";
        size = m_textSizes[key];
    }
    const glm::vec4 anchorOffset = m_vectors[anchorKey];

    // The pose: the controller's, or for radial labels that of the hand's radial menu.
    glm::vec3 p = controller->GetPosition();
    glm::mat4 m = controller->GetOrientation();
    if (radial)
    {
        Qe::VRWorldTransform& world = m_host->GetVRWorldTransform();
        const glm::mat4 r = m_host->GetRadialTransform(primary);
        p = world.InverseTransformPoint(glm::vec3(r[3]));
        m = world.ApplyInverseRotation(r);
        m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const glm::vec3 anchor =
        m_host->GetVRWorldTransform().TransformPoint(p + glm::vec3(m * anchorOffset));
    Qe::TexturePtr texture =
        m_host->GetLabelTexture(text, m_vectors["font_color"], m_vectors["bg_color"], m_font, size);
    renderer->AddVertex(anchor, 0.00065f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
    if (withLeader && !radial)
    {
        renderer->AddVertex(anchor, 0.0005f, glm::ivec4(255, 255, 255, 10));
        renderer->AddVertex(WorldPoint(*controller, m_vectors[referenceKey]), 0.0005f,
                            glm::ivec4(255, 255, 255, 10));
        renderer->EmitLines();
    }
}

void ControllerButtonLabels::DrawTemplateLabel(const Qe::VR::IControllerPtr& controller, Tool* tool,
                                               const std::string& suffix, int32_t state,
                                               int32_t variant)
{
    GeometryRenderer* renderer = m_host->GetGeometryRenderer();
    if (!renderer)
        return;
    const bool variants = IsVariantSuffix(suffix);
    const std::string numbers =
        variants ? "_" + std::to_string(variant) + std::to_string(state) : std::to_string(state);
    const std::pair<std::string, std::string>& entry =
        m_actions[tool->GetName() + suffix + "_str" + numbers];
    if (entry.second.empty())
        return;
    const bool primary = controller->GetIsRight();
    // The corners first: without them the label is not drawn, and not rendered either.
    const std::string device = TemplateDevice(HardwareType());
    const std::string base = device + (primary ? "_r" : "_l") + suffix + "_offset";
    const std::string corner = variants ? "_" + std::to_string(variant) : std::string();
    glm::vec4 tl;
    glm::vec4 br;
    glm::vec4 bl;
    if (!Required(base + "_tl" + corner, tl) || !Required(base + "_br" + corner, br) ||
        !Required(base + "_bl" + corner, bl))
        return;
    auto& cache = primary ? m_primaryCache : m_secondaryCache;
    const std::string cacheKey = suffix + std::to_string(state) + std::to_string(variant);
    Qe::TexturePtr& texture = cache[cacheKey];
    if (!texture)
    {
        // Left-anchored when "secondary" and "dial or microphone" agree.
        const bool left = !primary == (suffix == "_dial" || suffix == "_mic");
        texture = RenderTemplateLabel(entry.first, entry.second, left);
        if (!texture)
        {
            cache.erase(cacheKey);
            return;
        }
    }
    if (primary || (device == "oculus" && IsTraceScene(tool)))
        for (glm::vec4* c : {&tl, &br, &bl})
            c->z += kOculusShift;
    for (const glm::vec4& c : {bl, br, tl})
        renderer->AddVertex(WorldPoint(*controller, c), 0.5f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, glm::ivec2(kLabelWidth, kLabelHeight), glm::ivec2(0));
    renderer->EmitRoundedBillboards();
}

Qe::TexturePtr ControllerButtonLabels::RenderTemplateLabel(const std::string& action,
                                                           const std::string& description,
                                                           bool leftAnchored)
{
    if (!m_labelTemplate || !m_labelTarget)
        return nullptr;
    std::unique_ptr<GuiElement> copy(m_labelTemplate->CloneTree());
    auto* actionLabel = dynamic_cast<Label*>(copy->FindChild("Action"));
    auto* descriptionLabel = dynamic_cast<Label*>(copy->FindChild("Description"));
    if (!actionLabel || !descriptionLabel)
        return nullptr;
    actionLabel->SetText("<b><c#E1E0E0FF>[" + action + "]</c></b>", false);
    descriptionLabel->SetText("<c#C1C3C7FF>" + description + "</c>", false);
    const int32_t side = leftAnchored ? TextEngine::LEFT : TextEngine::RIGHT;
    actionLabel->SetAlignment(side | TextEngine::BOTTOM);
    descriptionLabel->SetAlignment(side | TextEngine::TOP);
    for (GuiElement* label :
         {static_cast<GuiElement*>(actionLabel), static_cast<GuiElement*>(descriptionLabel)})
    {
        label->AddLayoutRule(leftAnchored ? LayoutRule::Left : LayoutRule::Right, LayoutRule::Rel,
                             10.0f);
        label->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 0.0f);
        label->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.0f);
    }
    actionLabel->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Rel, 58.0f);
    descriptionLabel->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel, 55.0f);

    // Everything below changes GL and text-engine state that the frame relies on.
    LabelRenderState saved;
    auto& gl = OpenGL::Get();
    Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLabelWidth, kLabelHeight, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    texture->m_width = kLabelWidth;
    texture->m_height = kLabelHeight;
    m_labelTarget->SetColorTexture(texture);

    gl.Disable(GL_CULL_FACE);
    int w = 0;
    int h = 0;
    m_labelTarget->GetSize(w, h);
    GuiViewport viewport;
    viewport.aspect = float(w) / float(std::max(h, 1));
    viewport.widthPixels = w;
    viewport.heightPixels = h;
    copy->Layout(viewport, 0.0f, true);
    m_labelTarget->Bind();
    gl.Viewport(0, 0, w, h);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TextEngine& engine = TextEngine::Instance();
    engine.SetViewportSize(glm::ivec2(w, h));
    engine.SetDPI(72, 72);
    glm::mat4 transform(1.0f);
    transform[0][0] = float(h) / float(std::max(w, 1));
    copy->Draw(transform, true);
    engine.Flush();
    m_labelTarget->Unbind();
    return texture;
}

void ControllerButtonLabels::DrawIcon(const Qe::VR::IControllerPtr& controller, Tool* tool,
                                      const std::string& name)
{
    GeometryRenderer* renderer = m_host->GetGeometryRenderer();
    if (!renderer)
        return;
    const bool primary = controller->GetIsRight();
    const std::string device = TemplateDevice(HardwareType());
    const std::string key = device == "vive"
                                ? "vive_" + name + "_ref_offset"
                                : device + (primary ? "_r_" : "_l_") + name + "_ref_offset";
    std::string file;
    if (name == "face")
    {
        std::string displayName;
        std::string description;
        tool->GetInfo(file, displayName, description);
    }
    else
        file = m_icons[name + "_icon"];
    if (file.empty())
    {
        if (m_reportedKeys.insert(name + "_icon").second)
            VE_LOG_WARNING("No icon for the controller's %s button", name.c_str());
        return;
    }
    glm::vec4 r;
    if (!Required(key, r))
        return;
    if (device == "oculus" && !primary && IsTraceScene(tool))
        r.z += kOculusShift;
    // A 12 mm square tilted 50 degrees from the controller's y axis towards z, lifted off
    // the button by e.
    const float e = 0.0001f;
    const float dy = 0.0038567258f;
    const float dz = 0.004596267f;
    const glm::vec4 corners[3] = {{r.x - 0.006f, r.y - dy + e, r.z - dz - e, 1.0f},
                                  {r.x + 0.006f, r.y - dy + e, r.z - dz - e, 1.0f},
                                  {r.x - 0.006f, r.y + dy + e, r.z + dz - e, 1.0f}};
    for (const glm::vec4& c : corners)
        renderer->AddVertex(WorldPoint(*controller, c), 0.0f, glm::ivec4(0, 0, 0, 255));
    // Held here: the texture manager keeps only what someone holds, and a file that does
    // not load would otherwise be read (and reported) again every frame.
    Qe::TexturePtr& texture = m_iconTextures[file];
    if (!texture)
        texture = TextureManager::Instance().GetTexture(file, true);
    renderer->SetBillboardTexture(texture, glm::ivec2(96), glm::ivec2(0));
    renderer->EmitAlphaBillboards(false);
}
