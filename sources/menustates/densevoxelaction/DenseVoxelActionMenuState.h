#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <array>
#include <functional>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <string>

class DoubleSlider;
class GuiElement;
class VoxelProject;
namespace Qe
{
class Texture;
}

// The volume action menu of the current project: one generated slider per parameter of the
// current render (per channel for brightness, contrast, window and threshold on projects
// of several channels), the render-mode check boxes, the palettes, three shader presets,
// the time-series player, the mask switches and the two project thumbnails. The menu shows
// the project's state and carries out its actions; a slider drag changes the render at
// every event and shares it, recomputes statistics and re-records the key frame once, on
// release. It hears every channel while in front and only the wrist panel's while another
// menu covers it. Main thread only.
class VE_API DenseVoxelActionMenuState : public IState
#ifndef SWIG
    ,
                                         public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
#ifndef SWIG
    using Handler = std::function<void(Qe::BasicEvents::GUIAction&)>;
#endif
    // The event masks: everything while in front, the wrist panel while covered.
    static constexpr uint64_t k_frontMask = Qe::AllChannels;
    static constexpr uint64_t k_pausedMask = 32;
    // An event value that mirrors a change another menu already applied.
    static constexpr float k_mirrorValue = -999.0f;
    // The brightness of a channel switched off.
    static constexpr float k_offBrightness = -19.0f;

    DenseVoxelActionMenuState(MenuStateMachine* machine, bool mostDerived);
    ~DenseVoxelActionMenuState() override;

    void Load() override;
    // Leaving the stack: the views come back and the menu hears nothing more.
    void Exit() override;
    void Tick(float dt) override;
    void Pause() override;
    void Resume() override;
    bool HasMenuPanel() const override
    {
        return true;
    }
    MenuID GetMenuID() const override
    {
        return DenseVoxelAction;
    }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    // Builds the whole content again from the project and its current render.
    void Rebuild();
    void UpdateRenderModeCheckBoxes();
    void UpdateShaderPresetButtons();
    // The thumbnail of the first or the second (attached) project from the volume library;
    // the default thumbnail when the library has none or it cannot be decoded.
    std::shared_ptr<Qe::Texture> LoadProjectThumbnail(bool second);

    // The time-series player.
    void SetFrameLabel(int frame, bool moveSlider);
    void SetAltFrameLabel(int frame, bool moveSlider);
    void UpdateMovieControls();

    // The generated controls.
    GuiElement* GenerateSliders(RenderSchemes::Render& render);
    GuiElement* CreateSlider(const RenderSchemes::Render::FloatSlider& parameter, float top);
    GuiElement* CreateDoubleSlider(const RenderSchemes::Render::Vec2Slider& parameter, float top);
    void SetDoubleSliderSteps(DoubleSlider* slider,
                              const RenderSchemes::Render::Vec2Slider& parameter);
    void UpdateChannelButtons();

    // Focus mode while a slider is dragged: only that slider's row (with its histogram)
    // stays, and views 1 to 13 of the virtual display are hidden once.
    void SetSliderFocus(const std::string& name, bool dragging);
    void RefreshBrightnessSlider(int channel);
    void RefreshThresholdSlider(int channel);

    // "%.3f " of the native value cut to five characters.
    static std::string FormatValue(float native);
    static std::string FormatSliderValue(const RenderSchemes::Render::FloatSlider& parameter);
    static std::string FormatVec2SliderComponent(const RenderSchemes::Render::Vec2Slider& p,
                                                 int component);
    static std::string FormatVec3SliderComponent(const RenderSchemes::Render::Vec3Slider& p,
                                                 int component);
    // A normalised value in data units of an 8-bit (0) or 16-bit (1) volume, rounded with
    // halves away from zero.
    static std::string IntegerLabel(float native, int dataType);
    // Whether a volume action menu has views 1 to 13 hidden for a drag.
    static bool AreViewsHidden();

    void SetNeedsRebuild(bool rebuild)
    {
        m_needsRebuild = rebuild;
    }
    bool GetNeedsRebuild() const
    {
        return m_needsRebuild;
    }
    bool GetShowTimeSeriesSettings() const
    {
        return m_showTimeSeriesSettings;
    }
    bool IsDraggingFrameSlider() const
    {
        return m_isDraggingFrameSlider;
    }
    VoxelProject* GetProject() const
    {
        return m_project;
    }
    // The value label of a generated slider (see the keys in the constructor's file); null
    // when there is none.
    GuiElement* GetSliderValueLabel(const std::string& key) const;
    // How many handlers the menu has registered.
    size_t GetHandlerCount() const
    {
        return m_eventHandlers.size();
    }

private:
    GuiElement* Find(const std::string& name) const;
    // The project of the menu, rebound to the current project when that changed; null
    // when the menu has none to show.
    VoxelProject* BoundProject();
    void RegisterHandlers();
    void Dispatch(Qe::BasicEvents::GUIAction event);
    void ShowChannelButtons(GuiElement* anchor, int channels, bool secondPass);
    void SetLabel(const std::string& key, const std::string& text, int style = -1);
    int DataType() const;
    RenderSchemes::Render* ProjectRender() const;
    RenderSchemes::Render* CurrentProjectRender() const;
    void RestoreViews();
    void SetSliderFocusViews(bool dragging);
    // The step buttons of a generated row act on the row's parameter.
    static void SetStepArguments(GuiElement* row, const std::string& name);

    // The common steps of the handlers.
    void MarkUnsaved();
    void ShareRenderSettings();
    void RefreshStatistics();
    void SharePalette(const std::string& id);
    void ShareMaskVisibility();
    void KeyFrame();
    void FrameChange(bool changed);

    // The handlers that take more than a line.
    void OnShowMaskOctree(const Qe::BasicEvents::GUIAction& event);
    void OnClose();
    void OnPalette(const Qe::BasicEvents::GUIAction& event);
    void OnTransferFunction();
    void OnRenderMode(const Qe::BasicEvents::GUIAction& event);
    void OnChannelSelect(const Qe::BasicEvents::GUIAction& event);
    void OnChannelCheckBox(const Qe::BasicEvents::GUIAction& event);
    void OnAutoThreshold();
    void OnSave();
    void OnShowTablet(const Qe::BasicEvents::GUIAction& event);
    void OnProjectSettings(bool second, const Qe::BasicEvents::GUIAction& event);
    void OnSlider(const Qe::BasicEvents::GUIAction& event);
    void OnDoubleSlider(const Qe::BasicEvents::GUIAction& event);
    void OnWristSlider(const Qe::BasicEvents::GUIAction& event);
    void OnStep(const Qe::BasicEvents::GUIAction& event, int operation);

    VoxelProject* m_project = nullptr;
    GuiElement* m_frameLabel = nullptr;
    GuiElement* m_frameSlider = nullptr;
    GuiElement* m_altFrameLabel = nullptr;
    GuiElement* m_altFrameSlider = nullptr;
    GuiElement* m_checkBoxTemplate = nullptr;
    GuiElement* m_dividerTemplate = nullptr;
    GuiElement* m_sliderTemplate = nullptr;
    GuiElement* m_doubleSliderTemplate = nullptr;
    GuiElement* m_channelControlsTemplate = nullptr;
    GuiElement* m_paletteItemTemplate = nullptr;
    std::map<std::string, GuiElement*> m_sliderValueLabels;
#ifndef SWIG
    std::map<std::string, Handler> m_eventHandlers;
#endif
    bool m_needsRebuild = false;
    bool m_isDraggingFrameSlider = false;
    bool m_showTimeSeriesSettings = false;
    glm::vec4 m_backgroundColor{0.0f};
    glm::vec4 m_sliderPanelColor{0.0f};
    glm::vec4 m_sliderBoxColor{0.0f};
    // Whether this menu hid the views (a pop mid-drag gives them back).
    bool m_hidViews = false;
};
