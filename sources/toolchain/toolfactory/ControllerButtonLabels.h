#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/IController.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

class GuiElement;
class Tool;
class ToolchainHost;
namespace Qe
{
class FBO;
}

// The marks on each hand controller that say what its buttons do with the tool that hand
// holds: one-line text labels beside the buttons (with faint leader lines), two-line
// template labels lying on Oculus controllers ("[action]" over a description, rendered once
// per hand and tool into 400 x 88 textures), and 12 mm icons on the menu, microphone and face
// buttons. Texts, offsets per headset type and hand, and icons come from
// "ControllerConstants.xml", the label layout from "buttonLabelTemplate.xml". Everything is
// emitted into the application's geometry renderer every frame from the controller's pose.
// A key the drawing needs but the data lacks skips that mark, reported once per key. The tool
// chain owns one; main thread (the load and template renders issue GL calls, and leave the
// GL and text-engine state as they found it).
class VE_API ControllerButtonLabels
{
public:
    static constexpr const char* kConstantsFile = "ControllerConstants.xml";
    static constexpr const char* kTemplateFile = "buttonLabelTemplate.xml";
    static constexpr int kLabelWidth = 400;
    static constexpr int kLabelHeight = 88;

    explicit ControllerButtonLabels(ToolchainHost* host);
    ~ControllerButtonLabels();
    ControllerButtonLabels(const ControllerButtonLabels&) = delete;
    ControllerButtonLabels& operator=(const ControllerButtonLabels&) = delete;

    // The template, the render target and the constants; a second load adds to the maps and
    // replaces the template and the target. A missing constants file leaves the maps as
    // they are, without a message.
    void Load();
    // The constants of a document's text (a broken one gives what the parser kept).
    void LoadConstantsFromText(const std::string& text);
    // The labels and icons of the controller for the tool its hand holds, this frame.
    void Update(Qe::VR::IControllerPtr controller, Tool* tool);

    // The device names of a hardware type for text labels and for the other marks.
    static std::string TextLabelDevice(int32_t hardwareType);
    static std::string TemplateDevice(int32_t hardwareType);

    // What the constants file gave, for tests.
    const std::map<std::string, glm::vec4>& GetVectors() const { return m_vectors; }
    const std::map<std::string, std::string>& GetTexts() const { return m_texts; }
    const std::map<std::string, glm::ivec2>& GetTextSizes() const { return m_textSizes; }
    const std::map<std::string, std::string>& GetIcons() const { return m_icons; }
    const std::map<std::string, std::pair<std::string, std::string>>& GetActions() const
    {
        return m_actions;
    }
    const std::map<std::string, Qe::TexturePtr>& GetCache(bool primary) const
    {
        return primary ? m_primaryCache : m_secondaryCache;
    }
    // Renders one template label anew (no cache); null without a template or target.
    Qe::TexturePtr RenderTemplateLabel(const std::string& action, const std::string& description,
                                       bool leftAnchored);

private:
    void LoadTemplate();
    void DrawTextLabel(const Qe::VR::IControllerPtr& controller, Tool* tool,
                       const std::string& suffix, bool withLeader, int32_t state);
    void DrawTemplateLabel(const Qe::VR::IControllerPtr& controller, Tool* tool,
                           const std::string& suffix, int32_t state, int32_t variant);
    void DrawIcon(const Qe::VR::IControllerPtr& controller, Tool* tool, const std::string& name);
    // The vector of a required key; false (reported once per key) when the data lacks it.
    bool Required(const std::string& key, glm::vec4& value);
    glm::vec3 WorldPoint(const Qe::VR::IController& controller, const glm::vec4& offset) const;
    int32_t HardwareType() const;
    bool IsTraceScene(Tool* tool) const;

    ToolchainHost* m_host;
    int32_t m_font = 0;
    std::map<std::string, glm::vec4> m_vectors;
    std::map<std::string, glm::ivec2> m_textSizes;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, std::string> m_icons;
    std::map<std::string, std::pair<std::string, std::string>> m_actions;
    std::unique_ptr<GuiElement> m_labelTemplate;
    std::unique_ptr<Qe::FBO> m_labelTarget;
    std::map<std::string, Qe::TexturePtr> m_secondaryCache;
    std::map<std::string, Qe::TexturePtr> m_primaryCache;
    Tool* m_secondaryTool = nullptr;
    Tool* m_primaryTool = nullptr;
    std::map<std::string, Qe::TexturePtr> m_iconTextures;
    std::set<std::string> m_reportedKeys;
    // Nothing is drawn before the first load.
    bool m_loaded = false;
};
