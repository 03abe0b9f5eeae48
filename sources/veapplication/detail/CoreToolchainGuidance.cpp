// What the radial menus, the button labels and the voice component reach of Core: the
// virtual display's radial views, the menus' radial roots, the session, the exhibit mode and
// device selector, the microphone, wave writer, speech runner, command grammar and HUD.
#include "audio/AudioScene.h"
#include "audio/wavewriter/WaveWriter.h"
#include "core/Core.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "hud/HUD.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "veapplication/detail/CoreToolchainHost.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"
#include "virtualdisplay/vrselector/VRSelector.h"

void CoreToolchainHost::SetViewVisible(int32_t view, bool visible)
{
    m_core->GetVirtualDisplay()->SetViewVisible(view, visible);
}

void CoreToolchainHost::SetRadialTransform(const glm::mat4& transform, bool primary)
{
    m_core->GetVirtualDisplay()->SetRadialTransform(transform, primary);
}

glm::mat4 CoreToolchainHost::GetRadialTransform(bool primary) const
{
    return m_core->GetVirtualDisplay()->GetRadialTransform(primary);
}

void CoreToolchainHost::SetSelectedRadial(int32_t slot, bool primary)
{
    m_core->GetVirtualDisplay()->SetSelectedRadial(slot, primary);
}

void CoreToolchainHost::SetActiveRadialSections(uint32_t mask, bool primary)
{
    m_core->GetVirtualDisplay()->SetActiveRadialSections(primary, int32_t(mask));
}

void CoreToolchainHost::ResetRadialAnimation(bool primary)
{
    m_core->GetVirtualDisplay()->StartScaleTimer(primary);
}

void CoreToolchainHost::SetRadialMenuRoot(GuiElement* root, bool primary)
{
    m_core->GetMenuStateMachine()->SetRadialMenuRoot(root, primary);
}

void CoreToolchainHost::UpdateRadialMenuOpen(bool primary, bool open)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    primary ? client->UpdateAreRightRadialMenusOpen(open)
            : client->UpdateAreLeftRadialMenusOpen(open);
}

void CoreToolchainHost::UpdateRadialSelection(bool primary, uint8_t slot)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    primary ? client->UpdateRightRadialSelection(slot) : client->UpdateLeftRadialSelection(slot);
}

bool CoreToolchainHost::IsExhibitMode() const
{
    return m_core->GetScreenSaver()->GetIsExhibitMode();
}

int32_t CoreToolchainHost::GetVRSelectorState() const
{
    return m_core->GetVRSelector()->GetCurrentState();
}

bool CoreToolchainHost::GetTorchMode() const
{
    return m_core->GetTorchMode();
}

bool CoreToolchainHost::IsVoicePromptShown() const
{
    return m_core->GetVoicePrompt()->GetIsShown();
}

void CoreToolchainHost::ShowHudMessage(const std::string& text, int32_t durationMs)
{
    TextEngine& engine = TextEngine::Instance();
    const std::string shown =
        text.empty() ? text
                     : engine.GetWordWrappedString(text, 1200, engine.GetFontStyle("Heading1"));
    m_core->GetHUD()->ShowText(shown, durationMs, 0.0003f, glm::vec2(0.0f));
}

bool CoreToolchainHost::IsVoiceDetected() const
{
    return m_core->GetAudioScene()->GetIsVoiceDetected();
}

void CoreToolchainHost::QueueCommandTone()
{
    m_core->GetAudioScene()->QueueCommandTone();
}

void CoreToolchainHost::StartVoiceRecording(const std::string& file)
{
    WaveWriter* writer = m_core->GetWaveWriter();
    writer->Clear();
    writer->Start();
    writer->SetPath(std::filesystem::path(file).wstring(), Qe::Location::ProgramData);
}

void CoreToolchainHost::StopVoiceRecording()
{
    m_core->GetWaveWriter()->Stop();
}

std::string CoreToolchainHost::TranscribeVoiceCommand()
{
    WhisperRunner* runner = m_core->GetWhisperRunner();
    return runner ? runner->Transcribe(L"voiceCommand", true) : std::string();
}

void CoreToolchainHost::ProcessVoiceCommand(const std::string& text)
{
    m_core->GetVoiceCommandManager()->ProcessText(m_core->GetEventManager(), text);
}
