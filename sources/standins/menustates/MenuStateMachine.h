#pragma once
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "menustates/ChannelToggleList.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include "menustates/MenuState.h"
#include "toolchain/Toolchain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProjectServices;
class GuiElement;
class VirtualDisplay;
namespace Qe
{
class Camera;
}

// Stand-in: the stack of menu states. States are loaded when pushed and exited when
// popped; no menu is ever open.
class MenuStateMachine : public MenuStackServices
{
public:
    explicit MenuStateMachine(VirtualDisplay* display) : m_display(display) {}
    virtual ~MenuStateMachine() = default;
    MenuStateMachine(const MenuStateMachine&) = delete;
    MenuStateMachine& operator=(const MenuStateMachine&) = delete;

    void SetNarratorVirtualDisplay(VirtualDisplay* /*display*/) {}
    void InjectCore(ProjectServices* core) { m_core = core; }
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }

    bool IsMenuOpen() const override { return false; }
    bool IsGivenState(uint8_t id) const override { return IsFrontState(id); }
    void ReloadWristMenu(int32_t channelCount, bool hide) override
    {
        m_channelToggleList.Rebuild(channelCount, hide);
    }
    ChannelToggleList* GetWristMenu() const override
    {
        return const_cast<ChannelToggleList*>(&m_channelToggleList);
    }
    void RefreshFrontStateControls() override
    {
        if (MenuState* front = GetFrontState())
            front->RefreshControls();
    }
    void SetIsMenuOpen(bool /*open*/) {}
    // Selects the named tool for hand 1 (primary) or 0; the wrist menu shows nothing yet.
    void SetTool(int hand, const std::string& name)
    {
        if (!m_toolchain)
            return;
        if (hand)
            m_toolchain->SelectPrimaryTool(name);
        else
            m_toolchain->SelectSecondaryTool(name);
    }
    // The menu button: toggles the menu when it is enabled (never, here).
    void OnMenuButton() { ++m_menuButtonCount; }
    int GetMenuButtonCount() const { return m_menuButtonCount; }
    // Null when the stack is empty.
    MenuState* GetFrontState() const { return m_states.empty() ? nullptr : m_states.back().get(); }
    // Whether the front state has the type id.
    bool IsFrontState(int typeId) const
    {
        return !m_states.empty() && m_states.back()->GetTypeId() == typeId;
    }
    size_t GetStateCount() const { return m_states.size(); }
    // Creates a state of type State, pushes it and loads it.
    template <typename State> void PushState()
    {
        m_states.push_back(std::make_unique<State>());
        m_states.back()->Load(m_core);
    }
    void PopState()
    {
        if (m_states.empty())
            return;
        std::unique_ptr<MenuState> state = std::move(m_states.back());
        m_states.pop_back();
        state->Exit(m_core);
    }
    // Pops (and exits) every state.
    void Reset()
    {
        while (!m_states.empty())
            PopState();
    }

    // The virtual display closed its tool list.
    void ToolListClosed() {}
    void OnTick(float /*dt*/, Qe::Camera* /*camera*/) {}
    void OnUIPreRender() {}
    void OnUIRender() {}
    void OnNonUIRender() {}
    void OnNarratorUIPreRender() {}
    void OnNarratorUIRender() {}
    void SetAreHiddenToolsDirty(bool dirty) override { m_hiddenToolsDirty = dirty; }
    bool GetAreHiddenToolsDirty() const { return m_hiddenToolsDirty; }
    // Lets the dense-voxel action menu rebuild itself when it is in front.
    void RebuildDenseVoxelMenu() override {}
    void UpdateScreenSize(const Qe::ScreenBufferSizes& /*sizes*/) {}
    void UpdateNarrationMenuState(uint8_t /*state*/) {}
    VirtualDisplay* GetVirtualDisplay() const { return m_display; }
    // The document of a hand's radial menu (not owned), which no menu shows yet.
    void SetRadialMenuRoot(GuiElement* root, bool primary)
    {
        m_radialRoots[primary ? 1 : 0] = root;
    }
    GuiElement* GetRadialMenuRoot(bool primary) const { return m_radialRoots[primary ? 1 : 0]; }

private:
    VirtualDisplay* m_display;
    ProjectServices* m_core = nullptr;
    // Dropped without exiting when the machine goes: Core closes its projects itself.
    std::vector<std::unique_ptr<MenuState>> m_states;
    std::shared_ptr<Toolchain> m_toolchain;
    ChannelToggleList m_channelToggleList;
    bool m_hiddenToolsDirty = false;
    int m_menuButtonCount = 0;
    GuiElement* m_radialRoots[2] = {nullptr, nullptr};
};
