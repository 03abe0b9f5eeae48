#include "toolchain/tools/voicerecordertool/VoiceRecorderToolLogic.h"

#include "audio/AudioScene.h"
#include "audio/audiorecorder/AudioRecorder.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/toolshared/LevelMeter.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolServices.h"

#include <cmath>

namespace
{
constexpr int k_playing = 2;
} // namespace

VoiceRecorderToolLogic::~VoiceRecorderToolLogic() = default;

AudioRecorder* VoiceRecorderToolLogic::Recorder() const
{
    auto* services = ToolServicesOf<VoiceRecorderToolServices>(m_tool->GetHost());
    return services ? services->GetAudioRecorder() : nullptr;
}

int VoiceRecorderToolLogic::DotRed(float phase)
{
    return int((std::sin(phase) + 1.0f) * 127.0f);
}

void VoiceRecorderToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Without a GL context (tools read without a window) the icons could not be made.
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_captureIcon = textures.GetTexture("captureIcon.pvr", true);
        m_stopIcon = textures.GetTexture("stopIcon.pvr", true);
    }
}

void VoiceRecorderToolLogic::Record()
{
    // The recorder refuses (and says so) while a note is being recorded.
    if (AudioRecorder* recorder = Recorder())
        recorder->StartVoiceRecording();
}

void VoiceRecorderToolLogic::Stop()
{
    AudioRecorder* recorder = Recorder();
    if (!recorder || recorder->GetState() != 1)
        return;
    recorder->StopRecording();
    recorder->SetRecordingsChanged({true, true});
}

void VoiceRecorderToolLogic::DrawOverlays(int state)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const bool capturing = host->IsCapturingKeyFrames() || host->IsCapturingPreview();
    if (capturing && host->GetNarrationState() != k_playing)
        return;
    const glm::vec3 tip = GetTip(controller);
    const glm::mat4 axes = host->GetVRWorldTransform().GetRotationMatrix() *
                           glm::mat4(glm::mat3(controller->GetOrientation()));
    auto* services = ToolServicesOf<VoiceRecorderToolServices>(host);
    AudioScene* scene = services ? services->GetAudioScene() : nullptr;
    const int level = scene ? scene->GetCaptureAmplitude() : 0;
    LevelMeter::Draw(*renderer, tip, axes, level, glm::ivec4(255, 128, 0, 255),
                     glm::ivec4(100, 0, 200, 255));
    if (state == 1)
    {
        const glm::vec3 x(axes[0]);
        const glm::vec3 z(axes[2]);
        renderer->AddVertex(tip - 0.1f * x - 0.005f * z, 0.01f,
                            glm::ivec4(DotRed(m_blinkPhase), 0, 0, 255));
        renderer->EmitPoints();
    }
}

void VoiceRecorderToolLogic::Update(float seconds)
{
    AudioRecorder* recorder = Recorder();
    const int state = recorder ? recorder->GetState() : 0;
    if (state == 1)
        m_blinkPhase += 2.0f * seconds;
    else
        m_blinkPhase = 0.0f;
    DrawOverlays(state);
    auto* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    if (state == 0)
    {
        radial->SetButtonIcon(RadialUp, m_captureIcon);
        radial->SetButtonCallback(RadialUp, RadialMenuBase::Select, [this] { Record(); });
        radial->SetButtonLabel(RadialUp, "Record");
    }
    else if (state == 1)
    {
        radial->SetButtonIcon(RadialUp, m_stopIcon);
        radial->SetButtonCallback(RadialUp, RadialMenuBase::Select, [this] { Stop(); });
        radial->SetButtonLabel(RadialUp, "Stop");
    }
    else
    {
        VE_LOG_ERROR("Unhandled state in VoiceRecorderToolLogic::Update()");
    }
}
