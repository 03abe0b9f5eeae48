#include "core/detail/CoreVoicePromptServices.h"

#include "audio/AudioScene.h"
#include "core/Core.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "menustates/MenuStateMachine.h"
#include "toolchain/components/VoiceControlComponent.h"

bool CoreVoicePromptServices::ShowVoicePrompt(const std::string& title,
                                              const std::string& cancelLabel,
                                              const std::string& acceptLabel,
                                              std::function<void()> onCancel,
                                              std::function<void()> onAccept)
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus && menus->ShowVoicePrompt(title, cancelLabel, acceptLabel, std::move(onCancel),
                                           std::move(onAccept));
}

GuiElement* CoreVoicePromptServices::GetPromptRoot() const
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus ? menus->GetPromptRoot() : nullptr;
}

VirtualDisplay* CoreVoicePromptServices::GetPromptDisplay() const
{
    return m_core->GetVirtualDisplay();
}

int CoreVoicePromptServices::GetCaptureAmplitude() const
{
    AudioScene* audio = m_core->GetAudioScene();
    return audio ? audio->GetCaptureAmplitude() : 0;
}

bool CoreVoicePromptServices::IsVoiceDetected() const
{
    AudioScene* audio = m_core->GetAudioScene();
    return audio && audio->GetIsVoiceDetected();
}

WaveWriter* CoreVoicePromptServices::GetWaveWriter() const
{
    return m_core->GetWaveWriter();
}

std::string CoreVoicePromptServices::TranscribeRecording(const std::wstring& name)
{
    WhisperRunner* runner = m_core->GetWhisperRunner();
    return runner ? runner->Transcribe(name, false) : std::string();
}

bool CoreVoicePromptServices::IsVoiceCommandRecording() const
{
    return VoiceControlComponent::IsRecording();
}
