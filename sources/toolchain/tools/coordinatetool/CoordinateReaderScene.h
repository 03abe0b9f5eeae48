#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <glm/glm.hpp>
#include <string>

class SceneNode;

// The coordinate reader's scene: the controller with a small screen that shows where the
// tip is, in room (world) coordinates in metres or in the current project's coordinates and
// unit, two decimals per axis, and a red marker at the tip (hidden while key frames are
// captured). A touch-pad release switches between the two systems; a trigger release puts
// the crosshair of the project placed in the room at the tip (not consumed). Each hand's
// instance keeps its own system, "World" at the start.
class VE_API CoordinateReaderScene : public DefaultToolScene, public TabletScreenHolder
{
public:
    explicit CoordinateReaderScene(Tool* tool) : DefaultToolScene(tool) {}
    ~CoordinateReaderScene() override;

    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;

    const std::string& GetCoordinateSystem() const { return m_coordinateSystem; }
    const std::string& GetUnit() const { return m_unit; }
    const glm::vec3& GetPosition() const { return m_position; }
    TabletScreen& GetTabletScreen() override { return m_screen; }
    SceneNode* GetDisplayNode() const { return m_displayNode; }
    // The two lines of the screen for a system, unit and position, in the text markup.
    static std::string SystemLine(const std::string& system, const std::string& unit);
    static std::string ValueLines(const glm::vec3& position);

private:
    // The position to show for the controller; sets the unit.
    glm::vec3 GetReadout(const Qe::VR::IControllerPtr& controller);
    void RenderScreen();
    void DrawTipMarker();

    TabletScreen m_screen;
    SceneNode* m_displayNode = nullptr;
    glm::vec3 m_position{0.0f};
    std::string m_coordinateSystem;
    std::string m_unit;
    std::string m_projectUnit;
    // The texts the screen shows now.
    std::string m_shownSystem;
    std::string m_shownValues;
};
