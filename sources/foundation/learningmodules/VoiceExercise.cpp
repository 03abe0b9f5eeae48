#include "foundation/learningmodules/VoiceExercise.h"

#include "foundation/learningmodules/ExerciseButton.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>

namespace
{
// The voice prompt's view of the virtual display.
constexpr int32_t k_voicePromptView = 7;
constexpr const char* k_placeholder = "Press mic to start";

// A part of a storage key: no separators, no "..", no control characters.
bool IsPlainKeyPart(const std::string& part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    for (const char c : part)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}
} // namespace

VoiceExercise::VoiceExercise()
{
    m_possiblePoints = 1;
}

VoiceExercise::VoiceExercise(const std::string& prompt) : PromptExercise(nullptr, prompt, "", 1) {}

VoiceExercise::VoiceExercise(ExerciseServices* core, const std::string& prompt,
                             const std::string& explanation, int32_t possiblePoints)
    : PromptExercise(core, prompt, explanation, possiblePoints)
{
}

void VoiceExercise::Init(ExerciseServices* core)
{
    m_core = core;
    PrepareResults();
}

void VoiceExercise::Update(float /*deltaSeconds*/) {}

void VoiceExercise::Start()
{
    m_isStarted = true;
    if (!m_core)
        return;
    ExerciseVoicePrompt prompt;
    prompt.title = m_prompt;
    prompt.cancelText = "Skip";
    prompt.acceptText = "Save";
    prompt.maxRecordingSeconds = 3.0f;
    prompt.onAccept = [this] { Complete(); };
    prompt.onCancel = [this] { Complete(); };
    m_core->ShowVoicePrompt(prompt);
    if (!m_lastAnswer.empty())
    {
        ExerciseServices* core = m_core;
        const std::string answer = m_lastAnswer;
        m_core->QueueMainThreadJob([core, answer] { core->SetVoicePromptText(answer); });
    }
    if (m_core->IsMenuOpen())
        m_core->PressMenuButton();
    m_core->SetMenuButtonEnabled(false);
    m_core->SetForcePromptFocus(false);
}

void VoiceExercise::HidePrompt()
{
    m_core->SetViewVisible(k_voicePromptView, false);
    m_core->ResetVoicePrompt();
}

void VoiceExercise::Stop()
{
    IExercise::Stop();
    if (!m_core)
        return;
    HidePrompt();
    m_core->SetMenuButtonEnabled(true);
    m_core->SetForcePromptFocus(true);
}

void VoiceExercise::Complete()
{
    IExercise::Complete();
    if (!m_core)
        return;
    m_core->SetMenuButtonEnabled(true);
    m_core->SetForcePromptFocus(true);
    // The prompt is reset before its text is read: keep the text.
    const std::string text = m_core->GetVoicePromptText();
    if (m_core->IsViewVisible(k_voicePromptView))
        HidePrompt();
    if (text == m_lastAnswer || text == k_placeholder)
        return;
    m_results.selectedAnswer = "\"" + text + "\"";
    m_results.earnedPoints = m_possiblePoints;
    try
    {
        Qe::FileSystem::Copy(m_core->GetVoiceRecordingPath(), Qe::Location::ProgramData,
                             m_saveLocation, m_saveLocationType);
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("The voice answer could not be copied to %s: %s",
                       m_saveLocation.string().c_str(), e.what());
    }
    UploadAnswer();
    m_lastAnswer = text;
}

std::vector<std::string> VoiceExercise::GetUploadKeys(ExerciseServices* services,
                                                      const std::string& fileName)
{
    std::vector<std::string> keys;
    if (!services || !IsPlainKeyPart(fileName) || !services->IsLoggedIn())
        return keys;
    const std::string user = services->GetUserStorageID();
    if (!IsPlainKeyPart(user))
        return keys;
    if (services->GetAutoBindSteamVR())
    {
        const std::string admin = services->GetAdminID();
        if (admin.empty())
            keys.push_back(user + "/" + fileName);
        else if (IsPlainKeyPart(admin))
            keys.push_back(admin + "/" + user + "/" + fileName);
    }
    if (services->HasJoinedClass())
    {
        const std::string code = services->GetHardwareClassCode();
        if (IsPlainKeyPart(code))
            keys.push_back(code + "/" + user + "/" + fileName);
    }
    return keys;
}

void VoiceExercise::UploadAnswer()
{
    const std::filesystem::path absolute =
        Qe::FileSystem::GetAbsolutePath(m_saveLocation, m_saveLocationType);
    for (const std::string& key : GetUploadKeys(m_core, absolute.filename().string()))
        m_core->UploadFile(absolute, key);
}

void VoiceExercise::SetSaveLocation(const std::filesystem::path& path, Qe::Location::Type type)
{
    m_saveLocation = path;
    m_saveLocationType = type;
}
