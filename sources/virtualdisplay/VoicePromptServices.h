#pragma once
#include <functional>
#include <string>

class GuiElement;
class VirtualDisplay;
class WaveWriter;

// What the voice prompt calls of the application (Core's adapter implements it): the menu
// state machine's voice text box on the prompt view, the display it is shown on, the
// microphone's scene and wave writer, and the speech-to-text runner. Main thread, but for
// TranscribeRecording, which a pool worker calls.
class VoicePromptServices
{
public:
    // Shows "VoicePrompt.xml" with the title and the two captions; false while another
    // prompt is shown.
    virtual bool ShowVoicePrompt(const std::string& title, const std::string& cancelLabel,
                                 const std::string& acceptLabel, std::function<void()> onCancel,
                                 std::function<void()> onAccept) = 0;
    // The prompt document the machine holds (null for none).
    virtual GuiElement* GetPromptRoot() const = 0;
    virtual VirtualDisplay* GetPromptDisplay() const = 0;
    // The microphone: its level and whether it hears a voice now.
    virtual int GetCaptureAmplitude() const = 0;
    virtual bool IsVoiceDetected() const = 0;
    virtual WaveWriter* GetWaveWriter() const = 0;
    // The whole recording so far as text, without waiting for a busy runner: empty when
    // the runner is busy or the recording could not be written.
    virtual std::string TranscribeRecording(const std::wstring& name) = 0;
    // A voice command is being recorded (the prompt does not open meanwhile).
    virtual bool IsVoiceCommandRecording() const = 0;

protected:
    ~VoicePromptServices() = default;
};
