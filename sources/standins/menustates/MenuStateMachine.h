#pragma once
#include "menustates/ChannelToggleList.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <cstdint>
#include <memory>

class Core;
class MenuState;
class Toolchain;
class VirtualDisplay;
namespace Qe
{
class Camera;
}

// Stand-in: the stack of menu states. Empty, no menu open.
class MenuStateMachine
{
public:
    explicit MenuStateMachine(VirtualDisplay* display) : m_display(display) {}
    virtual ~MenuStateMachine() = default;

    void SetNarratorVirtualDisplay(VirtualDisplay* /*display*/) {}
    void InjectCore(Core* /*core*/) {}
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }

    bool IsMenuOpen() const { return false; }
    void SetIsMenuOpen(bool /*open*/) {}
    // Null: the stack is empty.
    MenuState* GetFrontState() const { return nullptr; }
    // Whether the front state has the type id.
    bool IsFrontState(int /*typeId*/) const { return false; }
    // Creates a state of type State and pushes it.
    template <typename State> void PushState() {}
    void PopState() {}
    // Pops every state above the base.
    void Reset() {}

    void OnTick(float /*dt*/, Qe::Camera* /*camera*/) {}
    void OnUIPreRender() {}
    void OnUIRender() {}
    void OnNonUIRender() {}
    void OnNarratorUIPreRender() {}
    void OnNarratorUIRender() {}
    void SetAreHiddenToolsDirty(bool dirty) { m_hiddenToolsDirty = dirty; }
    bool GetAreHiddenToolsDirty() const { return m_hiddenToolsDirty; }
    // The wrist menu's channel check-boxes.
    ChannelToggleList* GetChannelToggleList() { return &m_channelToggleList; }
    // Lets the dense-voxel action menu rebuild itself when it is in front.
    void RebuildDenseVoxelMenu() {}
    void UpdateScreenSize(const Qe::ScreenBufferSizes& /*sizes*/) {}
    void UpdateNarrationMenuState(uint8_t /*state*/) {}
    VirtualDisplay* GetVirtualDisplay() const { return m_display; }

private:
    VirtualDisplay* m_display;
    std::shared_ptr<Toolchain> m_toolchain;
    ChannelToggleList m_channelToggleList;
    bool m_hiddenToolsDirty = false;
};
