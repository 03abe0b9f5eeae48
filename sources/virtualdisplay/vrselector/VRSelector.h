#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/ScreenBufferSizes.h"
#include "qeframework/qevr/VRModeServices.h"

#include <cstddef>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>

class AnaglyphServices;
class Button;
class CaptureReciever;
class GuiElement;
class Label;
class MenuStateMachine;
class Toolchain;
class VRSelectorServices;
class VRSelectorTestAccess;

// The VR device selector: owns the active stereo back end and decides whether the engine
// renders for a headset (through the Oculus runtime or OpenVR), as red-cyan anaglyph on
// the monitor, or for the monitor alone. It carries the desktop start screen
// ("VRSelector.xml": the VR switch, the device buttons, the prompt, split eye,
// fullscreen, mute and catalogue), switches back ends on request of that screen, of the
// host and of other components, manages the desktop window's fullscreen state (lifting
// it out of a host window and putting it back), applies the configured audio devices
// and, on unattended cloud machines, keeps trying to bind OpenVR and reports to the
// cloud dashboard.
//
// One instance, made by Core. Init (state Off with the desktop back end), then the
// application registers the three receivers and calls Update and Draw every frame. A
// back end that cannot start is released and replaced by the desktop one; the state is
// then Selecting with a red prompt naming the failure. The old back end is always
// released before a new one is built, so that one runtime shuts down before another
// starts. Main (GL and window) thread only.
class VE_API VRSelector
#ifndef SWIG
    : public EventReceiver<Qe::BasicEvents::OnMouseButtonEvent>,
      public EventReceiver<Qe::BasicEvents::OnMouseMoveEvent>,
      public EventReceiver<Qe::BasicEvents::GUIAction>,
      public VRModeServices
#endif
{
public:
    enum State : int32_t
    {
        Off = 0,
        Selecting = 1,
        Oculus = 2,
        Vive = 3,
        Anaglyph = 4,
    };

    // Period of the automatic OpenVR attempts (seconds) and of the reports.
    static constexpr float kAutoBindPeriod = 20.0f;
    static constexpr float kAutoBindLocalPeriod = 3.0f;
    static constexpr float kServerStatusPeriod = 35.0f;
    static constexpr float kPresentationReportPeriod = 10.0f;
    static constexpr float kMachineStatusPeriod = 10.0f;
    static constexpr float kPullCommandsPeriod = 5.0f;
    static constexpr float kStaleIdleTime = 1200.0f;
    // Capacity of the failure text of an automatic attempt, terminator included.
    static constexpr size_t kErrorTextCapacity = 512;

    // The anaglyph back end gets `anaglyph` (the same Core).
    VRSelector(VRSelectorServices* core, AnaglyphServices* anaglyph);
    ~VRSelector() override;
    VRSelector(const VRSelector&) = delete;
    VRSelector& operator=(const VRSelector&) = delete;

    // Takes the services, makes the desktop back end, loads the start screen and its
    // icons; state Off.
    void Init(Qe::EventManager* eventManager, MenuStateMachine* menuStateMachine,
              const std::shared_ptr<Toolchain>& toolchain);
    // Per frame: caption time, mute look, layout of the start screen (pointScale is the
    // points-to-pixels factor of the GUI viewport), prompt expiry, the automatic OpenVR
    // attempts and reports, the fullscreen look and the VR-off countdown.
    void Update(const Qe::ScreenBufferSizes& sizes, const glm::vec2& pointScale, float dt);
    // The start screen and the open project's caption, on the monitor.
    void Draw();

    // The left button's presses and releases go to the screen's widgets; other buttons
    // reach nothing.
    void OnEvent(const Qe::BasicEvents::OnMouseButtonEvent& event) override;
    // The cursor in window pixels, mapped into the screen's coordinates.
    void OnEvent(const Qe::BasicEvents::OnMouseMoveEvent& event) override;
    // The screen's actions; every action, known or not, refreshes the buttons.
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;

    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return m_vr; }
    int32_t GetCurrentState() const override { return m_state; }
    bool TrySetState(int32_t state) override;
    // For OpenVR the runtime's failure description is written into `errorText` (cut to
    // `capacity` bytes, always terminated).
    bool TrySetState(int32_t state, char* errorText, size_t capacity = kErrorTextCapacity);
    bool ShouldUseVirtualDisplay() const override { return m_state == Oculus || m_state == Vive; }
    // Installs a back end in a state without starting a runtime: for hosts that drive
    // their own headset, and for tests (a Qe::VR::TypeOnlyVR in state 3).
    void SetVR(std::shared_ptr<Qe::VR::IVR> vr, int32_t state)
    {
        m_vr = std::move(vr);
        m_state = state;
    }
    bool ShouldUseHeadTrackedPointer() const { return m_state == Oculus; }

    bool GetFullscreen() const;
    // The result of the last window call (0 on failure).
    int32_t SetFullscreen(bool fullscreen);
    bool GetIsHidden() const { return m_isHidden; }
    void SetIsHidden(bool hidden) { m_isHidden = hidden; }
    bool GetAutoBindSteamVR() const { return m_autoBindSteamVR; }
    void SetAutoBindSteamVR(bool on) { m_autoBindSteamVR = on; }
    bool GetAutoBindSteamVRLocal() const { return m_autoBindSteamVRLocal; }
    // On: opens the first library project whose file is there.
    void SetAutoBindSteamVRLocal(bool on);
    void SetReportToDashboard(bool on);
    void SetVrOffTimer(float seconds) { m_vrOffTimer = seconds; }

    // The prompt line and its colour (0 to 255 each).
    const std::string& GetMessage() const { return m_message; }
    glm::ivec4 GetMessageColor() const { return m_messageColor; }

private:
    friend class VRSelectorTestAccess;

    void ApplyDefaultAudioDevices();
    void ActivateHeadset(int32_t state);
    void CreateNullVR();
    void CreateAnaglyphVR();
    bool CreateOculusVR();
    void RefreshButtons();
    void CloseMenu();
    void SetMessage(const std::string& text, bool red);
    void ShowVoiceCommandPicture(int32_t state);
    void StartCatalogueCapture();
    bool IsCataloguePending() const;
    void UpdateReports(float dt);
    void DrawCaption();

    VRSelectorServices* m_core = nullptr;
    AnaglyphServices* m_anaglyphServices = nullptr;
    MenuStateMachine* m_menuStateMachine = nullptr;
    Qe::EventManager* m_eventManager = nullptr;
    std::shared_ptr<Qe::VR::IVR> m_vr;
    std::unique_ptr<GuiElement> m_root;
    Label* m_prompt = nullptr;
    Button* m_vrEnable = nullptr;
    Button* m_vrOculus = nullptr;
    Button* m_vrVive = nullptr;
    Button* m_vrAnaglyph = nullptr;
    Button* m_catalogue = nullptr;
    Button* m_tutorial = nullptr;
    Button* m_splitEye = nullptr;
    GuiElement* m_splitHover = nullptr;
    Button* m_fullscreen = nullptr;
    GuiElement* m_fullscreenHover = nullptr;
    Button* m_mute = nullptr;
    GuiElement* m_micHover = nullptr;
    Qe::ScreenBufferSizes m_screenSizes{};
    int32_t m_state = Off;
    Qe::TexturePtr m_iconOn;
    Qe::TexturePtr m_iconOff;
    Qe::TexturePtr m_iconNotSelected;
    std::string m_message;
    int32_t m_messageFont = 0;
    float m_messageTimer = 0.0f;
    float m_vrOffTimer = 0.0f;
    glm::ivec4 m_messageColor{255, 255, 255, 255};
    float m_captionTime = 0.0f;
    std::shared_ptr<Toolchain> m_toolchain;
    bool m_isHidden = false;
    bool m_autoBindSteamVR = false;
    bool m_autoBindSteamVRLocal = false;
    bool m_reportToDashboard = false;
    bool m_fullscreenApplied = false;
    float m_autoBindTimer = 0.0f;
    float m_statusTimer = 0.0f;
    float m_presentationReportTimer = 0.0f;
    float m_pullCommandsTimer = 0.0f;
    float m_headsetIdleTime = 0.0f;
    bool m_vrMonitorKilled = false;
    // A catalogue capture is under way; further presses wait for it.
    std::shared_ptr<bool> m_capturePending = std::make_shared<bool>(false);
    std::shared_ptr<CaptureReciever> m_catalogueReceiver;
};
