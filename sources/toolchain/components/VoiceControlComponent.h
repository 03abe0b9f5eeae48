#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <memory>
#include <string>

// Hold-to-talk voice commands for any tool that lists this component: while the talk button
// (5; on the OpenVR runtime, which never reports it, the Menu button held past 0.35 s) is
// down the microphone is collected into "whisperInput/voiceCommand.wav"; on release, when
// voice was heard, a worker of the process-wide pool has the speech runner transcribe it and
// the text, lower-cased and cleaned, goes to the voice-command grammar on the main thread.
// Silence is answered with a HUD warning and nothing is transcribed. Needs torch mode (the
// speech runner). The recording state is one for both hands. Main thread.
class VE_API VoiceControlComponent : public ToolchainComponent
{
public:
    static constexpr int32_t kTalkButton = 5;
    static constexpr float kMenuHoldSeconds = 0.35f;

    explicit VoiceControlComponent(Tool* tool);
    ~VoiceControlComponent() override;
    static int GetTypeIndex() { return TypeIndexOf<VoiceControlComponent>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;

    void StartRecording();
    void StopRecordingAndTranscribe();
    // The grammar receives the text lower-cased (ASCII) and without \ / : * ? " < > | and ,.
    void ProcessTranscript(const std::string& text);
    static std::string CleanTranscript(const std::string& text);

    // A recording is in progress (the HUD shows the microphone meanwhile).
    static bool IsRecording() { return s_isRecording; }
    // Back to idle, as at start-up (a host or test that ends a recording it started).
    static void ResetSharedState();

private:
    bool IsOpenVR() const;

    float m_holdTime = 0.0f;
    bool m_isHolding = false;
    // Queued transcriptions hold it weakly: one that finishes after the component has gone
    // is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    static bool s_isRecording;
    static bool s_voiceDetected;
};
