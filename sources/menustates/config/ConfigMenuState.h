#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class GuiElement;

// One resolution the Video tab offers: its caption and size in pixels.
struct ResolutionOption
{
    std::string label;
    int32_t width = 0;
    int32_t height = 0;
};

// The settings menu: five tabs (General, Rendering, Video, Audio, Controller) whose controls
// are bound to configuration variables, a "Reset to defaults?" prompt per tab (Audio has
// none), and per frame the tab highlight, the microphone meter and the audio-device lists.
// Each tab lives in its own document; the shown tab's "ScrollingList" is moved into the
// root's "TabContent" and detached again (still owned by its document) when another tab is
// shown. Room, skybox and furniture values are shared with the session through the
// multiplayer client. The state hears GUI actions on every channel and warns of those it
// does not know.
class VE_API ConfigMenuState : public IState
#ifndef SWIG
    ,
                               public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    enum Tab : int32_t
    {
        General = 0,
        Rendering = 1,
        Video = 2,
        Audio = 3,
        Controller = 4,
    };

    ConfigMenuState(MenuStateMachine* machine, bool mostDerived);
    ~ConfigMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return Config; }
    // The shown tab's handler of the action (hosts raise actions through it too).
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;

    // Rebuilds the shown tab from the configuration: handlers, values, labels.
    void BuildTab();
    // The same, for callers that changed settings behind the menu (voice commands).
    void ReloadTabContent() { BuildTab(); }
    void ResetTabHighlights(bool captions);
    void SelectTab(int32_t tab);
    int32_t GetCurrentTab() const { return m_currentTab; }
    // The number of handlers the last build registered.
    size_t GetHandlerCount() const { return m_handlers.size(); }
    bool HasHandler(const std::string& action) const { return m_handlers.count(action) != 0; }

    void RefreshCaptureLabels();
    void RebuildInputDeviceList();
    void RebuildOutputDeviceList();
    void UpdateInputLevelBars();
    const std::vector<ResolutionOption>& GetResolutionOptions() const { return m_resolutions; }

    // The rules of the controls, kept free of the GUI.
    // Working set: 0.1 to 2.0 in steps of 0.1, wrapping; the result is rounded to the tenth,
    // so both ends are reached. A value that is not a finite number in range steps from 0.1.
    static float StepWorkingSet(float value, bool up);
    static float ShownWorkingSet(float value);
    static int32_t StepMaxLevel(int32_t value, bool up);
    static std::string MaxLevelText(int32_t value);
    // Skybox ids: 0-7 pictures, -1 none, -2 green screen; other stored values show as none.
    static int32_t ShownSkybox(int32_t id);
    static const char* SkyboxName(int32_t id);
    static int32_t NextSkybox(int32_t id);
    static int32_t PreviousSkybox(int32_t id);
    // The shared value carries the keep-TV-and-floor flag as bit 3 (XOR).
    static int32_t EncodeSkybox(int32_t id, bool keep);
    static std::pair<int32_t, bool> DecodeSkybox(int32_t value);
    static const char* TableName(int32_t mode);
    static uint8_t NextTableMode(uint8_t mode);
    static uint8_t PreviousTableMode(uint8_t mode);
    // The chair count a table mode allows for the count asked for.
    static uint8_t ChairsForMode(int32_t mode, uint8_t chairs);
    // Video: the modes in cycling order, the options of a mode, the option shown for a
    // stored height (the first when none matches), the frame rates.
    static const std::vector<std::string>& CaptureModes();
    static std::vector<ResolutionOption> ResolutionOptionsFor(const std::string& mode);
    static size_t ShownResolution(const std::vector<ResolutionOption>& options, int32_t height);
    static std::string ShownCaptureMode(const std::string& mode);
    static std::string StepCaptureMode(const std::string& mode, bool up);
    static int32_t ShownFrameRate(int32_t rate);
    static int32_t StepFrameRate(int32_t rate, bool up);
    // Audio: the short forms of device names (the text inside the parentheses), cut to a
    // label's length and stripped of control characters.
    static std::string ShortInputName(const std::string& name);
    static std::string ShortOutputName(const std::string& name);
    static std::string ShortMicrophoneName(const std::string& name);
    // Height of a level bar, in percent of its slot, for an amplitude and the bar's factor.
    static float LevelBarPercent(int32_t amplitude, float factor);

    static constexpr float kDevicePollSeconds = 0.2f;
    static constexpr float kItemPitch = 80.0f;
    static constexpr float kItemSlot = 90.0f;
    static constexpr size_t kMaxDeviceLabelBytes = 120;
    static constexpr int32_t kMicrophoneLabelWidth = 425;

private:
    using Handler = std::function<void(const Qe::BasicEvents::GUIAction&)>;

    GuiElement* TabDocument(int32_t tab) const;
    GuiElement* Find(const char* name) const;
    void On(const char* action, Handler handler) { m_handlers[action] = std::move(handler); }
    void AskReset(const char* action, const char* label, std::vector<const char*> variables,
                  const char* confirmation, bool general);
    // A check box bound to a bool variable; a slider bound to a float variable with a
    // label formatted from the value ("%.0f%%" shows the value times 100).
    void BindCheck(const char* element, const char* variable, const char* action,
                   std::function<void(bool)> after = {});
    void BindSlider(const char* slider, const char* label, const char* variable, const char* action,
                    const char* format, float shown, std::function<void(float)> onStore = {});
    void SetLabel(const char* element, const std::string& text);
    void SetChecked(const char* element, bool checked);
    void SetSlider(const char* element, float value);

    void BuildGeneralTab();
    void BuildRenderingTab();
    void BuildRoomControls();
    void BuildVideoTab();
    void BuildAudioTab();
    void BuildControllerTab();
    void FillAvatarPanel();
    void UpdateMicrophoneMeter();
    void SyncSurfaceCut();
    void PollDevices();
    void RebuildDeviceList(bool input);

    // Room values: from the shared state while connected, else local.
    bool Connected() const;
    bool Recording() const;
    std::pair<int32_t, bool> CurrentSkybox() const;
    void PublishSkybox(int32_t id, bool keep);
    bool MirrorModeRefuses(const char* notice) const;
    void StepSkybox(bool up);
    void StepTable(bool up);
    void StepChairs(bool up);
    void StepResolution(bool up);
    void StepFrameRateControl(bool up);
    bool Capturing() const;

    std::vector<ResolutionOption> m_resolutions;
    std::map<std::string, Handler> m_handlers;
    int32_t m_currentTab = General;
    GuiElement* m_tabs[5] = {};
    GuiElement* m_inputTemplate = nullptr;
    GuiElement* m_outputTemplate = nullptr;
    bool m_inputDirty = false;
    bool m_outputDirty = false;
    float m_pollTimer = 0.0f;
    int32_t m_knownInputCount = 0;
    std::string m_knownInput;
    int32_t m_knownOutputCount = 0;
    std::string m_knownOutput;
    // The project current when the tab was built (scale bar, colour-blind channels).
    VoxelProject* m_builtProject = nullptr;
    bool m_loading = false;
};
