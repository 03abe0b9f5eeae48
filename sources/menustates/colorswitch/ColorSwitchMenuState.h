#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <array>
#include <glm/vec2.hpp>

class Draggable;
class GuiElement;

// The menu in which the user gives each channel of the current project its display colour:
// the channels are rows of "ChannelBlock", the ten colours (ids 0 red to 9 black, top to
// bottom) rows of "ColorsBlock", and a wire runs from each channel to an end point that the
// user drags onto a colour. Releasing it between the two columns gives the channel the
// colour of its row (and switches the colour-blind palette off); leaving the strip cancels
// the drag. "colorblind_checkbox" switches the colour-blind palette. It hears its own
// document and the wrist panel's project choice. Main thread only.
class VE_API ColorSwitchMenuState : public IState
#ifndef SWIG
    ,
                                    public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    static constexpr int k_colorCount = 10;

    ColorSwitchMenuState(MenuStateMachine* machine, bool mostDerived);
    ~ColorSwitchMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    void OnBack() override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return ColorSwitch; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    // The colour id of each channel as the menu shows it.
    int GetColorId(int channel) const;
    int GetChannelCount() const
    {
        return m_channelCount;
    }
    // The colour id of a release at height y (GUI units, y up), 0 to 9.
    int ColorIdAt(float y) const;
    // Where the end point of a channel of that colour rests.
    glm::vec2 RestingPosition(int colorId, const GuiElement* endPoint) const;

private:
    void FindChannelElements();
    void SetColorId(int channel, int id);
    void ToggleColorBlindMode();

    std::array<GuiElement*, 4> m_wires{};
    std::array<GuiElement*, 4> m_channelLabels{};
    std::array<Draggable*, 4> m_endPoints{};
    GuiElement* m_colorsBlock = nullptr;
    GuiElement* m_channelBlock = nullptr;
    std::array<float, 4> m_wireStarts{};
    std::array<int, 4> m_colorIds{0, 3, 5, 6};
    int m_channelCount = 0;
    std::array<bool, 4> m_wasDragging{};
    std::array<glm::vec2, 4> m_wireEnds{};
};
