#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <functional>

class AudioRecorder;

// The voice recorder's radial side: button 0 records a voice note ("Record") or stops the
// running one ("Stop"), following the recorder's state each frame; beside the tip a level
// meter of the microphone and, while recording, a dot that pulses with a period of pi
// seconds. Nothing of it is shared with other participants.
class VE_API VoiceRecorderToolLogic : public ToolchainComponent
{
public:
    explicit VoiceRecorderToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~VoiceRecorderToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<VoiceRecorderToolLogic>(); }

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;

    float GetBlinkPhase() const { return m_blinkPhase; }
    // The dot's red for a blink phase: half bright at 0.
    static int DotRed(float phase);

    // The radial actions.
    void Record();
    void Stop();

private:
    AudioRecorder* Recorder() const;
    void DrawOverlays(int state);

    float m_blinkPhase = 0.0f;
    Qe::TexturePtr m_captureIcon;
    Qe::TexturePtr m_stopIcon;
};
