#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>

class GuiElement;

// What the radial menus, the controller button labels and the voice component need of the
// application beyond the rest of ToolchainHost: the radial views of the virtual display, the
// menus' radial root, the session's radial state, the exhibit mode and device selector, and
// the voice-command road (microphone, wave file, transcription, grammar, HUD). Every member
// answers neutrally here (nothing shown, nothing recorded), as an application without those
// components would; the application overrides them. Main thread, except where noted.
class ToolchainGuidanceHost
{
public:
    virtual ~ToolchainGuidanceHost() = default;

    // The radial view of a hand (view 11 primary, 10 secondary) is drawn by the virtual
    // display from the transform, the active sections (bit i: slot i) and the selected slot.
    virtual void SetViewVisible(int32_t /*view*/, bool /*visible*/) {}
    virtual void SetRadialTransform(const glm::mat4& /*transform*/, bool /*primary*/) {}
    virtual glm::mat4 GetRadialTransform(bool /*primary*/) const { return glm::mat4(1.0f); }
    virtual void SetSelectedRadial(int32_t /*slot*/, bool /*primary*/) {}
    virtual void SetActiveRadialSections(uint32_t /*mask*/, bool /*primary*/) {}
    virtual void ResetRadialAnimation(bool /*primary*/) {}
    // The menu state machine keeps the document as the hand's radial-menu root (not owned).
    virtual void SetRadialMenuRoot(GuiElement* /*root*/, bool /*primary*/) {}
    // The session's and the recording's radial state of a hand.
    virtual void UpdateRadialMenuOpen(bool /*primary*/, bool /*open*/) {}
    virtual void UpdateRadialSelection(bool /*primary*/, uint8_t /*slot*/) {}

    // The screen saver's exhibit mode and the VR device selector's state (0 off, 1 choosing,
    // 2 Oculus runtime, 3 OpenVR, 4 anaglyph).
    virtual bool IsExhibitMode() const { return false; }
    virtual int32_t GetVRSelectorState() const { return 0; }

    // Voice commands. Torch mode makes the speech runner available.
    virtual bool GetTorchMode() const { return false; }
    virtual bool IsVoicePromptShown() const { return false; }
    // A message in the HUD for that long, word-wrapped to 1200 pixels in "Heading1"; the
    // empty text with 0 ms clears it.
    virtual void ShowHudMessage(const std::string& /*text*/, int32_t /*durationMs*/) {}
    virtual bool IsVoiceDetected() const { return false; }
    virtual void QueueCommandTone() {}
    // The wave writer drops what it collected and collects into the file (".wav" appended)
    // under the data folder, until stopped.
    virtual void StartVoiceRecording(const std::string& /*file*/) {}
    virtual void StopVoiceRecording() {}
    // The text of the recorded "whisperInput/voiceCommand.wav", waiting for the runner; ""
    // when nothing was understood. Called on a worker of the process-wide pool.
    virtual std::string TranscribeVoiceCommand() { return std::string(); }
    // The voice-command grammar runs the command of the text.
    virtual void ProcessVoiceCommand(const std::string& /*text*/) {}
};
