#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <string>
#include <vector>

class SceneNode;

// The measuring tool's scene: the controller with its small screen, which reads the mode
// and either the local and the total length or the angle, as the logic and the menu last set
// them, or "Load Project" in red without a current project.
class VE_API MeasuringToolScene : public DefaultToolScene, public TabletScreenHolder
{
public:
    explicit MeasuringToolScene(Tool* tool) : DefaultToolScene(tool) {}
    ~MeasuringToolScene() override;

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;

    void SetIsAngleMode(bool angleMode) { m_isAngleMode = angleMode; }
    void SetAngle(float angle) { m_angle = angle; }
    void SetLocalLength(float length) { m_localLength = length; }
    void SetTotalLength(float length) { m_totalLength = length; }
    bool GetIsAngleMode() const { return m_isAngleMode; }
    float GetAngle() const { return m_angle; }
    float GetLocalLength() const { return m_localLength; }
    float GetTotalLength() const { return m_totalLength; }

    TabletScreen& GetTabletScreen() override { return m_screen; }

    // One line of the screen: text in the markup, position in points from the top left and
    // colour.
    struct Line
    {
        std::string text;
        glm::vec2 position{0.0f};
        glm::ivec4 color{255};
        bool operator==(const Line& other) const
        {
            return text == other.text && position == other.position && color == other.color;
        }
    };
    std::vector<Line> ScreenLines(bool hasProject) const;

private:
    TabletScreen m_screen;
    SceneNode* m_displayNode = nullptr;
    float m_localLength = 0.0f;
    float m_totalLength = 0.0f;
    float m_angle = 0.0f;
    bool m_isAngleMode = false;
    std::vector<Line> m_shownLines;
};
