#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

class GuiElement;
class ProjectServices;

// The channel check boxes of the wrist panel: "Checkbox0" to "Checkbox3", one per channel
// of the bound project, in the channel's colour and checked while the current render shows
// the channel. Ticking a box ("ToggleChn", argument the channel) switches the channel's
// brightness and threshold in the render and tells the volume menu
// ("checkbox_channel_select"); the project choice ("ToggleSelection", argument 0 the bound
// project, 1 the attached one, 2 both) makes that project current and tells the menus
// ("wrist_selection_action"). It hears and speaks under the wrist panel's event mask.
// The panel belongs to the menu state machine, which hands it over on every rebuild.
// Main thread only.
class VE_API ChannelToggleList
#ifndef SWIG
    : public WristChannelBoxes,
      public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    // The event mask of the wrist panel.
    static constexpr uint64_t k_wristMask = 32;
    // An event value that only mirrors a state another menu already applied.
    static constexpr float k_mirrorValue = -999.0f;
    // The brightness of a channel switched off.
    static constexpr float k_offBrightness = -19.0f;

    // Registers with the core's event manager (none without a core).
    explicit ChannelToggleList(ProjectServices* core);
    ~ChannelToggleList() override;
    ChannelToggleList(const ChannelToggleList&) = delete;
    ChannelToggleList& operator=(const ChannelToggleList&) = delete;

    // The wrist panel (not owned) or null; a panel is refreshed at once.
    void SetPanel(GuiElement* panel);
    GuiElement* GetPanel() const { return m_panel; }
    // Nothing without a panel, without a bound volume project or beside an attached one.
    void Refresh() override;
    // At minimum the channel's box is unchecked and 3 becomes the brightness that checking it
    // restores; nothing without a panel, beside an attached project or for a channel
    // outside 0 to 3.
    void SetChannelChecked(int channel, bool atMinimum) override;

#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

private:
    void ToggleChannel(const Qe::BasicEvents::GUIAction& event);
    void ToggleSelection(const Qe::BasicEvents::GUIAction& event);
    void Send(Qe::BasicEvents::GUIAction event);

    ProjectServices* m_core = nullptr;
    GuiElement* m_panel = nullptr;
};
