#include "virtualdisplay/VoicePrompt.h"

#include "audio/wavewriter/WaveWriter.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePromptServices.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utf8.h>

namespace
{
// Time since the last transcription request, shared by every prompt.
float g_requestSeconds = 0.0f;

constexpr int32_t kTitleWidth = 733;
constexpr int32_t kTextWidth = 850;
constexpr float kButtonSide = 87.0f;
constexpr float kButtonLeft = 66.0f;

size_t CountBreaks(const std::string& text)
{
    size_t count = 0;
    for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>", at + 3))
        ++count;
    return count;
}

void SetRule(GuiElement* element, int32_t kind, float value)
{
    if (element)
        element->SetLayoutRule(kind, LayoutRule::Pt, value);
}

void SetInteractive(GuiElement* element, bool interactive)
{
    if (element)
        element->SetEnabled(interactive);
}
} // namespace

VoicePrompt::VoicePrompt(VoicePromptServices* services) : m_services(services)
{
    Reset();
}

const std::wstring& VoicePrompt::GetRecordingPath()
{
    static const std::wstring path = L"whisperInput/voicePrompt.wav";
    return path;
}

std::string VoicePrompt::CleanTranscription(const std::string& text)
{
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::string clean;
    clean.reserve(std::min(valid.size(), kMaxTextBytes));
    auto it = valid.begin();
    while (it != valid.end())
    {
        const auto start = it;
        const uint32_t code = utf8::next(it, valid.end());
        // Line breaks and other control characters would reach the text engine's markup.
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
        {
            if (code == '\n' || code == '\t' || code == '\r')
                clean.push_back(' ');
            continue;
        }
        if (clean.size() + size_t(it - start) > kMaxTextBytes)
            break;
        clean.append(start, it);
    }
    return clean;
}

void VoicePrompt::Reset()
{
    m_root = nullptr;
    m_shown = false;
    m_onAccept = [this] { Reset(); };
    m_onCancel = [this] { Reset(); };
    m_filter = nullptr;
    m_title.clear();
    m_acceptLabel.clear();
    m_cancelLabel.clear();
    // Transcriptions still running count themselves down when they come back.
    m_recording = false;
    m_silenceTime = 0.0f;
    m_silenceLimit = kDefaultSilenceSeconds;
    m_requestInterval = kRequestInterval;
    ++m_showing;
}

void VoicePrompt::SetOnAccept(std::function<void()> function)
{
    m_onAccept = [this, function = std::move(function)]
    {
        if (function)
            function();
        Reset();
    };
}

void VoicePrompt::SetOnCancel(std::function<void()> function)
{
    m_onCancel = [this, function = std::move(function)]
    {
        if (function)
            function();
        Reset();
    };
}

void VoicePrompt::SetMaxRecordingSeconds(float seconds)
{
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
    {
        Print(LogLevel::Warning,
              "The voice prompt's silence limit %g s is refused: it must be a "
              "positive number of seconds",
              double(seconds));
        return;
    }
    m_silenceLimit = seconds;
}

void VoicePrompt::SetTitle(const std::string& title)
{
    TextEngine& text = TextEngine::Instance();
    text.SetDPI(72, 72);
    m_title = text.GetWordWrappedString(title, kTitleWidth, text.GetFontStyle("Large"));
}

void VoicePrompt::Show()
{
    if (m_shown || !m_services || m_services->IsVoiceCommandRecording())
        return;
    // The prompt is shown only when the machine shows it: another prompt may be up.
    if (!m_services->ShowVoicePrompt(m_title, m_cancelLabel, m_acceptLabel, m_onCancel, m_onAccept))
    {
        Print(LogLevel::Warning, "The voice prompt \"%s\" is not shown: another prompt is up",
              m_title.c_str());
        return;
    }
    m_shown = true;
    ++m_showing;
    m_root = m_services->GetPromptRoot();
    Layout();
}

GuiElement* VoicePrompt::Find(const char* name) const
{
    return m_root ? m_root->FindChild(name) : nullptr;
}

void VoicePrompt::Layout()
{
    if (!m_root)
        return;
    auto* label = dynamic_cast<Label*>(Find("RenameText"));
    const size_t textLines = 1 + (label ? CountBreaks(label->GetText()) : 0);
    const size_t titleLines = 1 + CountBreaks(m_title);
    GuiElement* box = Find("TextBox");
    SetRule(box, LayoutRule::Height, 45.0f * float(textLines) + 42.0f);
    SetRule(Find("promptLabel"), LayoutRule::Top, 20.0f * float(titleLines) + 25.0f);
    m_layoutTop = int32_t(45 * titleLines + 35);
    SetRule(box, LayoutRule::Top, float(m_layoutTop));
    SetRule(Find("recordButton"), LayoutRule::Top, float(m_layoutTop));
    if (VirtualDisplay* display = m_services->GetPromptDisplay())
        display->SetPromptHeight(
            float(((double(textLines) - 2.0 + double(titleLines)) * 0.1 + 0.8) * 0.175), false);
}

void VoicePrompt::SetText(const std::string& text)
{
    auto* label = dynamic_cast<Label*>(Find("RenameText"));
    if (!label)
        return;
    TextEngine& engine = TextEngine::Instance();
    std::string wrapped =
        engine.GetWordWrappedString(text, kTextWidth, engine.GetFontStyle("Large"));
    if (!wrapped.empty() && wrapped.back() == ' ')
        wrapped.pop_back();
    label->SetText(wrapped, false);
    Layout();
}

std::string VoicePrompt::GetText() const
{
    auto* label = dynamic_cast<Label*>(Find("RenameText"));
    if (!label)
        return std::string();
    std::string text = label->GetText();
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>", at + 1))
        text.replace(at, 3, " ");
#pragma GCC diagnostic pop
    return text;
}

void VoicePrompt::SetRemoveButtonShown(bool shown)
{
    if (GuiElement* remove = Find("RemoveTextButton"))
    {
        remove->SetVisible(shown);
        remove->SetEnabled(shown);
    }
}

void VoicePrompt::ToggleRecording()
{
    m_recording = !m_recording;
    m_silenceTime = 0.0f;
    SetInteractive(Find("recordButton"), false);
    SetRemoveButtonShown(false);
    Qe::FileSystem::MkDir(
        Qe::FileSystem::GetAbsolutePath("whisperInput", Qe::Location::ProgramData));
    if (WaveWriter* writer = m_services ? m_services->GetWaveWriter() : nullptr)
    {
        writer->Clear();
        writer->SetPath(L"whisperInput/voicePrompt", Qe::Location::ProgramData);
        writer->Start();
    }
}

void VoicePrompt::ClearText()
{
    SetRule(Find("TextBox"), LayoutRule::Height, kButtonSide);
    SetText(kEmptyText);
    SetInteractive(Find("recordButton"), true);
    SetRemoveButtonShown(false);
}

int VoicePrompt::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingLock);
    return m_pending;
}

void VoicePrompt::Update(float dt)
{
    if (!m_recording || !m_root || !m_services)
        return;
    const int amplitude = std::max(m_services->GetCaptureAmplitude(), 1);
    if (m_services->IsVoiceDetected())
        m_silenceTime = 0.0f;
    else
        m_silenceTime += dt;
    GUILoader& loader = GUILoader::Instance();
    GuiElement* button = Find("recordButton");
    const float level = std::clamp(float(amplitude) * 0.0005f, 0.0f, 0.1f);
    if (button)
    {
        // The button grows with the input level about the same centre.
        button->GetRenderProxy().SetColor(loader.GetColorVariable("AccentDarker"));
        SetRule(button, LayoutRule::Height, kButtonSide + 2.0f * kButtonSide * level);
        SetRule(button, LayoutRule::Width, kButtonSide + 2.0f * kButtonSide * level);
        SetRule(button, LayoutRule::Left, kButtonLeft - kButtonSide * level);
        SetRule(button, LayoutRule::Top, float(m_layoutTop) - kButtonSide * level);
    }
    if (m_silenceTime > m_silenceLimit)
    {
        m_silenceTime = 0.0f;
        if (button)
        {
            button->GetRenderProxy().SetColor(loader.GetColorVariable("Accent"));
            SetRule(button, LayoutRule::Height, kButtonSide);
            SetRule(button, LayoutRule::Width, kButtonSide);
            SetRule(button, LayoutRule::Left, kButtonLeft);
            SetRule(button, LayoutRule::Top, float(m_layoutTop));
        }
        m_recording = false;
        if (WaveWriter* writer = m_services->GetWaveWriter())
            writer->Stop();
        g_requestSeconds = 0.0f;
        if (GetPendingCount() == 0)
            SetRemoveButtonShown(true);
        return;
    }
    if (g_requestSeconds > m_requestInterval && g_requestSeconds > m_silenceTime)
    {
        g_requestSeconds = 0.0f;
        Transcribe();
    }
    else
        g_requestSeconds += dt;
}

void VoicePrompt::Transcribe()
{
    const uint64_t showing = m_showing;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        ++m_pending;
    }
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, showing](TaskManager::Task::Completion& completion)
        {
            std::string text = m_services->TranscribeRecording(L"voicePrompt");
            completion = [this, showing, text = std::move(text)]
            {
                {
                    std::lock_guard<std::mutex> lock(m_pendingLock);
                    --m_pending;
                }
                // A transcription of an earlier showing, or of a closed prompt, is dropped.
                if (!m_root || showing != m_showing)
                    return;
                if (!text.empty())
                {
                    std::string shown = CleanTranscription(text);
                    shown.erase(0, shown.find_first_not_of(' ') == std::string::npos
                                       ? shown.size()
                                       : shown.find_first_not_of(' '));
                    if (m_filter)
                        shown = m_filter(shown);
                    SetText(shown);
                }
                if (!m_recording)
                    SetRemoveButtonShown(true);
            };
        }));
}
