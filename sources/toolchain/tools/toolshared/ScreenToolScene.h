#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <functional>
#include <string>
#include <vector>

class SceneNode;

// The scene of a tool whose controller shows its small screen on the model's node "display",
// with the pad and the arrow at rest. The screen is drawn again only when its lines change.
class VE_API ScreenToolScene : public DefaultToolScene, public TabletScreenHolder
{
public:
    explicit ScreenToolScene(Tool* tool) : DefaultToolScene(tool) {}

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    TabletScreen& GetTabletScreen() override { return m_screen; }

protected:
    using DrawLines = std::function<void(TabletScreen&, const std::vector<std::string>&)>;
    // Draws the lines onto the screen through draw, unless they are the lines it shows (the
    // target keeps the picture) or the screen cannot be made.
    void ShowLines(std::vector<std::string> lines, const DrawLines& draw);

private:
    TabletScreen m_screen;
    SceneNode* m_displayNode = nullptr;
    PadNodes m_pad;
    // The lines the screen shows now.
    std::vector<std::string> m_shownLines;
};
