#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <functional>
#include <glm/glm.hpp>

class DecoratorToolManager;
class DecoratorToolScene;
class DecoratorToolMenuHandler;
class HexaRadialMenuComponent;
class VoxelProject;

// The decorator tool's logic: two trigger clicks place an arrow (the first click fixes the
// point it points at, the release of the second its tail) or a box (two opposite corners)
// into the current project's decorations; holding the second click 0.75 s abandons the
// placement with a 2 ms pulse. The grip switches to selection: the tip marks the decorations
// it touches and a trigger press deletes the marked ones. The radial menu shows or hides the
// decorations and switches between arrows and boxes. The colour, the thickness and the
// previews are the scene's.
class VE_API DecoratorToolLogic : public ToolchainComponent
{
public:
    enum State : int32_t
    {
        ArrowIdle = 0,
        ArrowPlacing = 1,
        BoxIdle = 2,
        BoxPlacing = 3,
        SelectingFromArrow = 4,
        SelectingFromBox = 5,
    };
    static constexpr float kAbandonSeconds = 0.75f;

    explicit DecoratorToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~DecoratorToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<DecoratorToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    void ToggleMode();
    void SetBoxMode(bool box);
    void ToggleSelection();
    void Reset();

    int32_t GetState() const { return m_state; }
    bool IsBoxMode() const { return m_isBoxMode; }
    bool IsHolding() const { return m_isHolding; }
    float GetHoldTime() const { return m_holdTime; }

private:
    VoxelProject* CurrentProject() const;
    DecoratorToolScene* Scene() const;
    DecoratorToolMenuHandler* Menu() const;
    HexaRadialMenuComponent* Radial() const;
    void RefreshRadial(VoxelProject& project);
    void TriggerPress(VoxelProject& project);
    void TriggerRelease(VoxelProject& project);
    void RecordKeyFrame() const;
    bool CaptureAllows() const;

    std::function<void()> m_toggleModeAction;
    bool m_isBoxMode = false;
    int32_t m_state = ArrowIdle;
    bool m_isHolding = false;
    bool m_ignoreNextRelease = false;
    float m_holdTime = 0.0f;
    glm::vec4 m_startPoint{0.0f, 0.0f, 0.0f, 1.0f};
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_arrowIcon;
    Qe::TexturePtr m_boxIcon;
};
