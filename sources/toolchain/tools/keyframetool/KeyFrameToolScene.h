#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <string>

// The key-frame tool's scene: the controller with a small screen that reads the time line's
// current time in seconds and the number of the key frame under it, and a 12-step wrapping dial
// on the touch pad that scrubs the time by 100 ms a step (clockwise forward; in move mode the
// key frame under the cursor goes along).
class VE_API KeyFrameToolScene : public DialToolScene, public TabletScreenHolder
{
public:
    static constexpr int kSteps = 12;
    static constexpr int kStepMilliseconds = 100;

    explicit KeyFrameToolScene(Tool* tool) : DialToolScene(tool) {}
    ~KeyFrameToolScene() override;

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;
    TabletScreen& GetTabletScreen() override { return m_screen; }

    // The time change of one dial update from the previous step to the current one.
    static int32_t StepDelta(int32_t previous, int32_t current);
    // " #n " for the n-th key frame (in time order) at or holding over the current time,
    // "None" without one.
    std::string GetFrameLabel() const;
    // The screen's text in the text engine's markup.
    std::string ScreenText() const;

private:
    TabletScreen m_screen;
    int32_t m_lastStep = 0;
    std::string m_shownText;
};
