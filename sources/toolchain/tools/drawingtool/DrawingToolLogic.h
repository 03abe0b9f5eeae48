#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBHelpers.h" // the drawing node
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

class DrawingManager;
using DrawingManagerNode = AnnotationRecords::DrawingNode;
class HexaRadialMenuComponent;
class VoxelProject;

// The drawing tool's logic: while the trigger is held the tip paints a stroke into the
// current project, a point each time it has moved more than one project unit, every point
// also handed to the session client; the release commits the stroke to the project's
// drawing manager. The grip holds the eraser (colour 7): with the trigger it erases every
// stroke of the local user that comes within the brush's reach (m_brushSize over the
// project's scale). The radial menu swaps the brush, clears, and undoes and redoes (working
// alone) or steps the colour (in a session or while recording); the dial on the touch pad
// sets the brush size, 0.005 to 0.1 in the room. A preview of the brush sits at the tip.
class VE_API DrawingToolLogic : public ToolchainComponent
{
public:
    static constexpr int kEraser = 7;
    static constexpr int kDialSteps = 20;

    explicit DrawingToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~DrawingToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<DrawingToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    // The radial actions.
    void Undo();
    void Redo();
    void Clear();
    void SwapBrush();
    void NextColor();
    void PreviousColor();

    bool IsDrawing() const { return m_isDrawing; }
    float GetBrushSize() const { return m_brushSize; }
    const std::vector<DrawingManagerNode>& GetCurrentStroke() const { return m_currentStroke; }
    TouchpadDial& GetDial() { return m_sizeDial; }
    // A stroke in the making (project coordinates) into the manager's drawing of this frame.
    static void SubmitStroke(DrawingManager& manager, const std::vector<DrawingManagerNode>& stroke,
                             const glm::mat4& projectToWorld, float scale);
    // Whether the radial menu steps colours (a session or a recording) instead of undoing.
    bool IsShared() const;

private:
    VoxelProject* CurrentProject() const;
    DrawingManager* Manager() const;
    HexaRadialMenuComponent* Radial() const;
    void Commit(DrawingManager& manager);
    void Erase(DrawingManager& manager, const glm::vec3& tip, const glm::vec3& direction,
               float scale);
    void Sample(DrawingManager& manager, const glm::vec3& tip, const glm::vec3& direction,
                float scale);
    void DrawLiveStroke(DrawingManager& manager);
    void DrawPreview(DrawingManager& manager);
    void SetSharedLayout(bool shared);

    glm::vec3 m_lastSampledTip{0.0f};
    std::vector<DrawingManagerNode> m_currentStroke;
    uint16_t m_strokeCounter = 0;
    TouchpadDial m_sizeDial;
    int32_t m_lastDialStep = 0;
    int32_t m_previousDialStep = 0;
    float m_brushSize = 0.02f;
    int32_t m_shownBrushType = -1;
    int m_shownLayout = -1;
    bool m_isDrawing = false;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_clearIcon;
    Qe::TexturePtr m_planeBrushIcon;
    Qe::TexturePtr m_cubeBrushIcon;
};
