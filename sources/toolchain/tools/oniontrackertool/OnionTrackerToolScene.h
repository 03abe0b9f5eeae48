#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <string>

class SceneNode;

// The onion tracker's controller: the colour of new series (7 while erasing) with the colour
// before the eraser, the frame skip, an eight-detent frame dial on the touch pad (a step down,
// or the wrap from 0 to 7, loads the frame one skip later; a step up one skip earlier), the
// screen with the current series, frame (from 1) and skip, and the tip cursor.
class VE_API OnionTrackerToolScene : public DefaultToolScene, public TabletScreenHolder
{
public:
    static constexpr int kEraser = 7;
    static constexpr int kDetents = 8;

    explicit OnionTrackerToolScene(Tool* tool) : DefaultToolScene(tool) {}
    ~OnionTrackerToolScene() override;

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;

    int GetColor() const { return m_color; }
    // Returns the replaced colour; the previous colour takes it unless it was the eraser.
    int SetColor(int color);
    int GetPreviousColor() const { return m_previousColor; }
    int GetFrameSkip() const { return m_frameSkip; }
    void SetFrameSkip(int skip) { m_frameSkip = skip; }
    // What the screen shows (lines separated by "<n>").
    std::string DisplayText() const;
    // A detent change as the dial would report it (old, new): loads the frame it asks for.
    void StepDial(int oldDetent, int newDetent);
    TouchpadDial& GetDial() { return m_dial; }
    TabletScreen& GetTabletScreen() override { return m_screen; }

private:
    void RenderDisplay();
    void DrawCursor();

    TabletScreen m_screen;
    SceneNode* m_displayNode = nullptr;
    TouchpadDial m_dial;
    int m_lastDetent = 0;
    int m_previousDetent = 0;
    int m_frameSkip = 1;
    int m_color = 0;
    int m_previousColor = 0;
    std::string m_shownText;
};
