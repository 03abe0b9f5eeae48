#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <string>
#include <vector>

// The region-of-interest tool's scene: the hand's controller with its small screen showing
// the current mask (colour swatch, name, masked volume and unit) while the region is locked,
// and the touch-pad dial of 16 detents that sets the brush size in Paint mode (detent 15 the
// smallest brush, 0 the largest); circling on the pad cancels the swipe movement. The
// screen is drawn again when marked dirty and cleared while the region is unlocked.
class VE_API RoiToolScene : public DialToolScene, public TabletScreenHolder
{
public:
    static constexpr int kDetents = 16;
    // The middle of the last detent.
    static constexpr float kStartAngle = 6.0868363f;

    explicit RoiToolScene(Tool* tool) : DialToolScene(tool) {}
    ~RoiToolScene() override;

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;

    // The screen is drawn again at the next update; with propagate the other hand's
    // region-of-interest screen too (without passing it back).
    void MarkStatsDirty(bool locked, bool propagate);
    bool IsStatsDirty() const { return m_statsDirty; }

    TabletScreen& GetTabletScreen() override { return m_screen; }
    // The screen's lines for a mask: the swatch and name, the volume, the cube exponent and
    // the unit ("units" for none or "??"), in the text markup.
    static std::vector<std::string> ScreenLines(const std::string& hexColor,
                                                const std::string& name, float volume,
                                                const std::string& unit);

private:
    void RenderStats();

    TabletScreen m_screen;
    bool m_statsDirty = true;
    bool m_statsLocked = false;
};
