#include "toolchain/components/VoiceControlComponent.h"

#include "logging/Print.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"

#include <algorithm>
#include <cstring>

bool VoiceControlComponent::s_isRecording = false;
bool VoiceControlComponent::s_voiceDetected = false;

namespace
{
const char* const kVoiceFile = "whisperInput/voiceCommand";
} // namespace

VoiceControlComponent::VoiceControlComponent(Tool* tool) : ToolchainComponent(tool) {}

VoiceControlComponent::~VoiceControlComponent() = default;

void VoiceControlComponent::ResetSharedState()
{
    s_isRecording = false;
    s_voiceDetected = false;
}

bool VoiceControlComponent::IsOpenVR() const
{
    return m_tool->GetHost()->GetVRSelectorState() == 3;
}

bool VoiceControlComponent::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    if (button == kTalkButton)
    {
        if (s_isRecording)
            return false;
        StartRecording();
        return true;
    }
    if (button == Qe::VR::IController::Menu && IsOpenVR())
    {
        m_holdTime = 0.0f;
        m_isHolding = true;
        return true;
    }
    return false;
}

bool VoiceControlComponent::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                            int32_t button)
{
    if (button == kTalkButton)
    {
        if (s_isRecording)
            StopRecordingAndTranscribe();
        return false;
    }
    if (button == Qe::VR::IController::Menu && IsOpenVR())
    {
        m_holdTime = 0.0f;
        m_isHolding = false;
        if (!s_isRecording)
            return false;
        StopRecordingAndTranscribe();
        return true;
    }
    return false;
}

void VoiceControlComponent::Update(float seconds)
{
    if (s_isRecording)
        s_voiceDetected = s_voiceDetected || m_tool->GetHost()->IsVoiceDetected();
    if (m_isHolding)
    {
        m_holdTime += seconds;
        if (m_holdTime > kMenuHoldSeconds && !s_isRecording)
            StartRecording();
    }
}

void VoiceControlComponent::StartRecording()
{
    ToolchainHost* host = m_tool->GetHost();
    if (!host->GetTorchMode())
        return;
    if (host->IsVoicePromptShown())
    {
        host->ShowHudMessage("To use voice commands, close the prompt window", 4000);
        return;
    }
    s_isRecording = true;
    s_voiceDetected = false;
    host->QueueCommandTone();
    host->StartVoiceRecording(kVoiceFile);
}

void VoiceControlComponent::StopRecordingAndTranscribe()
{
    ToolchainHost* host = m_tool->GetHost();
    if (!host->GetTorchMode())
        return;
    s_isRecording = false;
    host->StopVoiceRecording();
    if (s_voiceDetected)
    {
        host->ShowHudMessage(std::string(), 0);
        std::weak_ptr<bool> alive = m_alive;
        TaskManager::GetInstance().AddTask(TaskManager::Task(
            [this, host, alive](TaskManager::Task::Completion& completion)
            {
                const std::string text = host->TranscribeVoiceCommand();
                completion = [this, alive, text]
                {
                    if (alive.lock())
                        ProcessTranscript(text);
                    else
                        Print(LogLevel::Warning,
                              "The tool that recorded \"%s\" is gone: the command is dropped",
                              text.c_str());
                };
            }));
    }
    else
    {
        host->ShowHudMessage("Are you speaking? Your audio is very quiet.\n\nCheck mic settings "
                             "and make sure a headset mic is selected.",
                             5000);
        VE_LOG_WARNING("No voice detected. Skipping voice command transcribe step.");
    }
    s_voiceDetected = false;
}

std::string VoiceControlComponent::CleanTranscript(const std::string& text)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text)
    {
        if (std::strchr("\\/:*?\"<>|,", c) && c != '\0')
            continue;
        cleaned.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return cleaned;
}

void VoiceControlComponent::ProcessTranscript(const std::string& text)
{
    m_tool->GetHost()->ProcessVoiceCommand(CleanTranscript(text));
    Print(LogLevel::Info, "Transcribed: %s", text.c_str());
}
