#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class GuiElement;
class VoicePromptServices;

// A prompt on the prompt view for a short dictated text: a title, the box that speech to
// text fills while the user speaks, the microphone button, a button that clears the text,
// and cancel and accept. Callers set the title, captions, silence limit, functions and
// filter, then Show; after an answer everything is back at its defaults. The recording
// stops after the silence limit; while it runs, the text so far is transcribed every
// 0.3 s on a pool worker and the box shows the latest whole transcription. A transcription
// that arrives after the prompt was closed or shown anew is dropped. Main thread, but for
// the count of pending transcriptions, which has its own lock.
class VE_API VoicePrompt
{
public:
    static constexpr float kDefaultSilenceSeconds = 3.0f;
    static constexpr float kRequestInterval = 0.3f;
    // Transcriptions longer than this are cut (at a character boundary).
    static constexpr size_t kMaxTextBytes = 1024;
    static constexpr const char* kEmptyText = "Press mic to start";

    explicit VoicePrompt(VoicePromptServices* services);
    VoicePrompt(const VoicePrompt&) = delete;
    VoicePrompt& operator=(const VoicePrompt&) = delete;

    // Shows the prompt, unless it is shown, a voice command is being recorded or another
    // prompt is up (then it stays hidden and says so).
    void Show();
    void Reset();
    void SetTitle(const std::string& title);
    void SetCancelLabel(const std::string& label) { m_cancelLabel = label; }
    void SetAcceptLabel(const std::string& label) { m_acceptLabel = label; }
    // The function runs when its button is pressed, then the prompt resets.
    void SetOnAccept(std::function<void()> function);
    void SetOnCancel(std::function<void()> function);
    // A limit that is not a positive number is refused (reported; the limit stays).
    void SetMaxRecordingSeconds(float seconds);
    void SetTranscriptionFilter(std::function<std::string(const std::string&)> filter)
    {
        m_filter = std::move(filter);
    }
    void SetText(const std::string& text);
    // The box's text, line breaks as spaces; empty while not shown.
    std::string GetText() const;
    void ToggleRecording();
    void ClearText();
    void Update(float dt);
    static const std::wstring& GetRecordingPath();

    bool GetIsShown() const { return m_shown; }
    bool IsRecording() const { return m_recording; }
    int GetPendingCount() const;
    const std::string& GetTitle() const { return m_title; }
    // Valid UTF-8 without control characters, at most kMaxTextBytes.
    static std::string CleanTranscription(const std::string& text);

private:
    void Layout();
    GuiElement* Find(const char* name) const;
    void SetRemoveButtonShown(bool shown);
    void Transcribe();

    VoicePromptServices* m_services;
    bool m_shown = false;
    std::function<void()> m_onAccept;
    std::function<void()> m_onCancel;
    std::string m_title;
    std::string m_acceptLabel;
    std::string m_cancelLabel;
    mutable std::mutex m_pendingLock;
    int m_pending = 0;
    bool m_recording = false;
    float m_silenceTime = 0.0f;
    float m_silenceLimit = kDefaultSilenceSeconds;
    float m_requestInterval = kRequestInterval;
    std::function<std::string(const std::string&)> m_filter;
    GuiElement* m_root = nullptr;
    int32_t m_layoutTop = 80;
    // One per showing: a transcription of an earlier showing finds another number.
    uint64_t m_showing = 0;
};
