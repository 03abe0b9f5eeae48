#pragma once
#include "virtualdisplay/VoicePromptServices.h"

class Core;

// The voice prompt's view of Core: the menu machine's voice text box, the first virtual
// display, the audio scene and wave writer, and the speech runner.
class CoreVoicePromptServices final : public VoicePromptServices
{
public:
    explicit CoreVoicePromptServices(Core* core) : m_core(core) {}

    bool ShowVoicePrompt(const std::string& title, const std::string& cancelLabel,
                         const std::string& acceptLabel, std::function<void()> onCancel,
                         std::function<void()> onAccept) override;
    GuiElement* GetPromptRoot() const override;
    VirtualDisplay* GetPromptDisplay() const override;
    int GetCaptureAmplitude() const override;
    bool IsVoiceDetected() const override;
    WaveWriter* GetWaveWriter() const override;
    std::string TranscribeRecording(const std::wstring& name) override;
    bool IsVoiceCommandRecording() const override;

private:
    Core* m_core;
};
