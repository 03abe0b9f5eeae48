#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <functional>
#include <glm/glm.hpp>
#include <vector>

class MeasuringToolManager;
class MeasuringToolScene;
class VoxelProject;

// The measuring tool's logic: each trigger release at the tip adds a point to the distance
// chain under construction (finished by "Finish Measurement", or at the second point in
// line-segment mode) or, in angle mode, one of the three points of an angle whose second
// is the vertex. A trigger press over a highlighted point of a stored measurement drags that
// point until the release, which saves every measurement; a release with the grip held
// deletes the whole measurement under the tip. Both hands share the mode and the visibility,
// which live in the current project's measuring manager; the values go to the controller's
// screen. Without a current project the buttons do nothing and the construction is dropped.
class VE_API MeasuringToolLogic : public ToolchainComponent
{
public:
    // The haptic pulse of every accepted or refused point, in milliseconds.
    static constexpr float kPulse = 2.0f;
    // Seconds between session updates while a point is dragged.
    static constexpr float kDragShareSeconds = 0.05f;

    explicit MeasuringToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~MeasuringToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<MeasuringToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    // Stores the distance chain under construction when it has two points or more, and
    // clears it in any case; the release that follows adds no point.
    void FinishMeasurement();
    void ToggleAngleMode();
    void ToggleMeasurementsVisible();

    int GetPointCount() const { return int(m_points.size()); }
    int GetAnglePointCount() const { return m_anglePointCount; }
    float GetTotalLength() const { return m_totalLength; }
    bool IsEditing() const { return m_isEditing; }

    // Whether a point lies on the kept side of every cut plane (normal in x, y, z, offset
    // in w); a point that is not a number lies on none.
    static bool PassesCutPlanes(const glm::vec3& point, const std::vector<glm::vec4>& planes);

private:
    VoxelProject* CurrentProject() const;
    MeasuringToolManager* Manager() const;
    MeasuringToolScene* ReadOut() const;
    glm::vec3 GetTipInProject(VoxelProject& project) const;
    bool GripHeld() const;
    void Pulse(const Qe::VR::IControllerPtr& controller) const;
    void DropDistance();
    void StoreDistance(MeasuringToolManager& manager);
    void ConfigureRadial();
    void ShowVisibilityButton(bool visible);
    void ShowModeButton(bool angleMode);
    void Drag(VoxelProject& project, MeasuringToolManager& manager, const glm::vec3& tip,
              float seconds);
    void DrawConstruction(VoxelProject& project, MeasuringToolManager& manager,
                          const glm::vec3& tip);
    void DrawDeleteMarker();

    bool m_isTriggerHeld = false;
    bool m_isEditing = false;
    bool m_isClickConsumed = false;
    float m_editBroadcastTimer = 0.0f;
    int m_anglePointCount = 0;
    float m_totalLength = 0.0f;
    // What this hand points at (kind 0 nothing, 1 a distance anchor, 2 an angle point); a
    // copy of the manager's record, which names points by position in its lists and is
    // cleared by the manager whenever those lists change.
    int m_pickKind = 0;
    std::vector<float> m_segmentLengths;
    std::vector<glm::vec3> m_points;
    glm::vec3 m_angleFirstPoint{0.0f};
    glm::vec3 m_angleVertex{0.0f};
    std::function<void()> m_finishMeasurement;
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_rulerIcon;
    Qe::TexturePtr m_angleIcon;
    Qe::TexturePtr m_checkMarkIcon;
};
