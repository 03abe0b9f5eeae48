#pragma once

class Core;

// Stand-in: the speech text box.
class VoicePrompt
{
public:
    explicit VoicePrompt(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    // Never shown here; tests set it.
    bool GetIsShown() const { return m_shown; }
    void SetIsShown(bool shown) { m_shown = shown; }
    // The prompt's record button and the button that clears the dictated text.
    void ToggleRecording() {}
    void ClearText() {}

private:
    bool m_shown = false;
};
