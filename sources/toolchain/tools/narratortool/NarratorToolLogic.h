#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <string>

class NarrationPlayer;
class NarratorToolServices;

// The narrator's radial side: each frame buttons 0 and 1 follow the narration player's state
// (play or pause, record or stop), buttons 2 and 3 step the podium's slides or, while playing,
// button 3 asks for triple speed while it is highlighted. Beside the tip it draws the
// microphone's level (unless muted), the playing time while the radial view shows and a
// blinking dot while recording; nothing of it goes into a key-frame movie.
class VE_API NarratorToolLogic : public ToolchainComponent
{
public:
    enum PlayerState
    {
        Idle = 0,
        Recording = 1,
        Playing = 2,
        Paused = 3,
        AwaitingSave = 4,
    };

    explicit NarratorToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~NarratorToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<NarratorToolLogic>(); }

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    // "m:ss / m:ss" of the time label, from whole seconds.
    static std::string TimeLabel(double elapsed, double total);
    // The name a new recording is given: the teleprompter's script while it shows one, else
    // the bound project's name, else a name from the date and time.
    static std::string RecordingName(const NarratorToolServices& services);

    // The radial actions.
    void Play();
    void Pause();
    void Record();
    void Stop();
    void FastForward();
    void StepSlide(bool next);

    float GetRecordBlinkTime() const { return m_recordBlinkTime; }

private:
    NarratorToolServices* Services() const;
    NarrationPlayer* Player() const;
    void DrawOverlays(float seconds, int state);
    void DrawTimeLabel(const glm::vec3& tip, const glm::mat4& axes);
    void SetButtons(int state);

    float m_recordBlinkTime = 0.0f;
    int m_previousState = Idle;
    Qe::TexturePtr m_playIcon;
    Qe::TexturePtr m_pauseIcon;
    Qe::TexturePtr m_captureIcon;
    Qe::TexturePtr m_stopIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
};
