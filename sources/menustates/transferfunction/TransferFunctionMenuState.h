#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "menustates/transferfunction/TransferFunctionPresets.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

class GuiElement;
class TransferFunction;

// The editor of the current render's transfer function: opacity points over the volume's
// histogram ("dragHistogram": a press away from every point adds one, a drag moves the
// nearest, in remove mode a release removes it), a colour slider with one anchor per colour
// point, a colour panel (hue slider, a saturation-value square whose pixels are picked from
// the menu's own view, add or edit) and the named presets. Every edit goes to the function
// at once; while a point is dragged the function refuses whole replacements and the menu
// turns see-through; the point lists are shared on the release (and all along while a
// narration records). Main thread only.
class VE_API TransferFunctionMenuState : public IState
#ifndef SWIG
    ,
                                         public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    static constexpr int k_tableSize = 256;
    // How near (in the histogram's unit square) a press must be to take a point.
    static constexpr float k_pickRadius = 0.1f;

    TransferFunctionMenuState(MenuStateMachine* machine, bool mostDerived);
    ~TransferFunctionMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    void OnBack() override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return TransferFunction; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    void EditOpacityAnchor(float u, float v, bool inProgress);
    void AddColorAnchor(const glm::vec3& color, float position);
    void RebuildColorAnchors();
    void ShowColorMenu(bool open, bool edit);
    void PickColor(float x, float y);
    void SetDragFocus(bool dragging);
    void UpdateTransferFunctionView(bool broadcast);
    void ShowPresetMenu(bool open);
    void ShowPresetPage(int page);
    void AddPresetButton(const std::string& name, float top);
    void ApplyPreset(const std::string& name, bool fromDefaults);
    void SavePreset(const std::string& name);

    // The colour of a hue in degrees at full saturation and value.
    static glm::vec3 HueColor(float hue);

    bool IsRemovingOpacityAnchor() const
    {
        return m_isRemovingOpacityAnchor;
    }
    int GetColorAnchorCount() const
    {
        return m_colorAnchorCount;
    }
    int GetPresetPage() const
    {
        return m_presetPage;
    }
    const std::string& GetCurrentPresetName() const
    {
        return m_currentPresetName;
    }
    const glm::vec3& GetPickedColor() const
    {
        return m_pickedColor;
    }
    const std::array<glm::vec4, k_tableSize>& GetColorTable() const
    {
        return m_colorTable;
    }
    const TransferFunctionPresets& GetPresets() const
    {
        return m_presets;
    }

private:
    // The main panel and the colour anchors' buttons, shown while no sub-menu is open.
    void ShowMainMenu(bool shown);
    GuiElement* Find(const std::string& name) const;
    // The function of the current project's render, and whether it is the one edited.
    ::TransferFunction* CurrentFunction() const;
    bool IsFunctionLive() const;
    void Retire(GuiElement* element);
    void SetHistogram(const std::vector<glm::vec4>& bins);
    void ShowPresetOptions(bool shown);

    GuiElement* m_anchorTemplate = nullptr;
    GuiElement* m_presetButtonTemplate = nullptr;
    ::TransferFunction* m_transferFunction = nullptr;
    bool m_isRemovingOpacityAnchor = false;
    bool m_wasPressed = false;
    bool m_histogramPending = false;
    int m_editedColorIndex = 0;
    int m_colorAnchorCount = 0;
    int m_presetPage = 0;
    glm::vec3 m_pickedColor{1.0f, 0.0f, 0.0f};
    TransferFunctionPresets m_presets;
    std::string m_currentPresetName;
    std::array<glm::vec4, k_tableSize> m_colorTable{};
    std::vector<GuiElement*> m_retiredElements;
};
