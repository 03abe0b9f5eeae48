#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

class GuiElement;
class KeyFrameManager;
class KeyFrameToolLogic;
class MaterialTemplate;
class Timeline;

// The key-frame tool's tablet menu ("KeyFrameToolMenu.xml"): a zoomable time line with one bar
// per world-state key frame, a marker for each transition that turns 360 degrees and a cursor
// at the current time, and the commands on the current key frame (hold, move, delete, the
// transition's rotation axis) and on the whole sequence (jump, preview, delete all, export as
// a video). Both hands' menus rebuild through the key-frame manager's menus-dirty pair.
class VE_API KeyFrameToolMenuHandler : public ToolMenuHandler
{
public:
    explicit KeyFrameToolMenuHandler(Tool* tool);
    ~KeyFrameToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float) override { Refresh(); }

    // Brings the whole view up to date; cheap unless something changed.
    void Refresh();
    void RebuildTimeline(int32_t totalTime, bool force);
    void SetZoom(float zoom, bool rightHand);
    // What a click at that time on the time line seeks to: down to whole 100 ms, at most
    // 100 s past the last key frame.
    static int32_t SeekTarget(int32_t clicked, int32_t lastKeyFrameTime);
    // The frame size of an export for the mode and the resolution.
    static glm::ivec2 VideoSize(const std::string& mode, int resolution);
    // The name of the rotation axis a direction is: "x_pos" ... "z_neg", "" for none and
    // "custom" for any other.
    static std::string AxisName(const glm::vec3& direction);
    KeyFrameToolLogic* GetLogic() const;
    // The path (without ".mp4") of the last export started.
    const std::string& GetLastExportPath() const { return m_lastExportPath; }

private:
    KeyFrameManager* Keys() const;
    void Seek(int32_t clicked);
    void SetHold(float seconds);
    void SetRotation(const std::string& axis, bool on);
    void ToggleExport();
    void AskToDelete(bool all);
    void MarkDirty() const;
    // The highlight behind the bar of the current key frame (none without one).
    void PlaceHighlight(Timeline& timeline, int32_t time, int32_t hold, float total);
    // The cursor stands still on a key frame and pulses between key frames.
    void SetCursorPulsing(GuiElement& cursor, bool pulsing);

    void LoadTemplates();
    bool m_templatesLoaded = false;
    std::unique_ptr<GuiElement> m_rotationTemplate;
    std::unique_ptr<GuiElement> m_eventTemplate;
    std::unique_ptr<GuiElement> m_backgroundTemplate;
    std::shared_ptr<MaterialTemplate> m_cursorStatic;
    std::shared_ptr<MaterialTemplate> m_cursorPulsing;
    // What the time line's markers were last built from: a time change over the same key
    // frames only moves the current key frame's highlight.
    std::map<int32_t, int32_t> m_builtFrames;
    int32_t m_builtTotal = -1;
    int32_t m_builtSpanTime = -1;
    int32_t m_builtSpanHold = -1;
    std::string m_lastExportPath;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
