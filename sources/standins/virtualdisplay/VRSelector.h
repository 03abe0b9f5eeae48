#pragma once
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/ScreenBufferSizes.h"
#include "qeframework/qevr/desktopvr/NullVR.h"

#include <memory>

class Core;
class MenuStateMachine;
class Toolchain;

// Stand-in: the VR device selector, which chooses and owns the stereo back end
// and shows the desktop selection screen. Init makes the plain desktop back end
// (state 0, off); no headset is ever chosen and nothing is drawn.
class VRSelector : public EventReceiver<Qe::BasicEvents::OnKeyEvent>,
                   public EventReceiver<Qe::BasicEvents::OnMouseButtonEvent>,
                   public EventReceiver<Qe::BasicEvents::OnMouseMoveEvent>
{
public:
    // Switches the headset back end to that state when it can; false when it cannot.
    bool TrySetState(int /*state*/) { return false; }
    explicit VRSelector(Core* /*core*/) {}
    ~VRSelector() override = default;

    void Init(Qe::EventManager* /*events*/, MenuStateMachine* /*menus*/,
              const std::shared_ptr<Toolchain>& /*toolchain*/)
    {
        m_vr = std::make_shared<Qe::VR::NullVR>();
    }
    void OnEvent(const Qe::BasicEvents::OnKeyEvent& /*event*/) override {}
    void OnEvent(const Qe::BasicEvents::OnMouseButtonEvent& /*event*/) override {}
    void OnEvent(const Qe::BasicEvents::OnMouseMoveEvent& /*event*/) override {}

    // Null before Init.
    std::shared_ptr<Qe::VR::IVR> GetVR() const { return m_vr; }
    // 2 and 3 are the headset modes that use the virtual display, 4 anaglyph.
    int GetCurrentState() const { return m_state; }
    bool ShouldUseVirtualDisplay() const { return m_state == 2 || m_state == 3; }
    // Puts a back end in place, as choosing a headset would (state 2 Oculus, 3 OpenVR).
    void SetVR(std::shared_ptr<Qe::VR::IVR> vr, int state)
    {
        m_vr = std::move(vr);
        m_state = state;
    }
    void Update(const Qe::ScreenBufferSizes& /*sizes*/, float /*textScale*/, float /*dt*/) {}
    void Draw() {}
    bool GetFullscreen() const { return m_fullscreen; }
    void SetFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    bool GetIsHidden() const { return m_hidden; }
    void SetIsHidden(bool hidden) { m_hidden = hidden; }
    bool GetAutoBindSteamVR() const { return false; }

private:
    std::shared_ptr<Qe::VR::IVR> m_vr;
    bool m_fullscreen = false;
    bool m_hidden = false;
    int m_state = 0;
};
