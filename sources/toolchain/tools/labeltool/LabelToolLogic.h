#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <glm/glm.hpp>
#include <string>

class LabelManager;
class VoxelProject;
namespace AnnotationRecords
{
struct PlacedLabelInfo;
}

// The label tool's logic: turning the thumb on the touch pad steps through the project's
// label texts, a preview of the current one follows the tip, and a trigger release places a
// copy of it there; a trigger press over a placed label drags it until the release (or a grip
// press), which stores where it went; with the grip held, a trigger release deletes the
// placed label nearest to the tip. The radial menu shows or hides the labels, changes the size
// of new ones and dictates new texts. Placed labels live in the current project's label
// manager; the dragged one is looked up there again every frame, so a label the other hand or
// a peer took away ends the drag instead of being written through.
class VE_API LabelToolLogic : public ToolchainComponent
{
public:
    static constexpr float kPulse = 2.0f;
    static constexpr int kMaxSizeStep = 7;
    static constexpr float kSizePerStep = 0.00025f;
    static constexpr int kDialSteps = 8;

    explicit LabelToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~LabelToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<LabelToolLogic>(); }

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

    void SetupRadialMenu();
    void ToggleShowLabels();
    void IncreaseSize();
    void DecreaseSize();

    int GetSizeStep() const { return m_sizeStep; }
    float GetLabelScale() const { return m_labelScale; }
    bool IsDragging() const { return m_isDragging; }
    bool IsDeleteMode() const { return m_isDeleteMode; }
    bool HasHoveredLabel() const { return m_hasHovered; }

    // What a dial movement from the remembered step to the new one asks of the labels: -1
    // the previous label, +1 the next, 0 nothing (no step, or a jump of more than one).
    static int DialChange(int lastStep, int step, int steps = kDialSteps);

private:
    VoxelProject* CurrentProject() const;
    LabelManager* Manager() const;
    bool ButtonHeld(int button) const;
    void Pulse(const Qe::VR::IControllerPtr& controller) const;
    glm::vec3 AdjustedTip(const glm::vec3& worldTip) const;
    // The placed label being dragged or hovered, looked up again; null when it is gone.
    AnnotationRecords::PlacedLabelInfo* LiveHovered(VoxelProject& project);
    void Hover(AnnotationRecords::PlacedLabelInfo* label);
    void EndDragSaving(const Qe::VR::IControllerPtr& controller);
    void ShowVisibilityButton();
    void DrawDeleteMarker(VoxelProject* project);

    // The hovered or dragged label as it was last seen (position in project space).
    glm::vec3 m_hoveredPosition{0.0f};
    std::string m_hoveredText;
    bool m_hasHovered = false;
    glm::vec3 m_dragStartPosition{0.0f};
    float m_labelScale = 0.0f;
    int m_sizeStep = 3;
    TouchpadDial m_dial;
    int m_lastDialStep = 0;
    bool m_isDeleteMode = false;
    bool m_isDragging = false;
    bool m_isRadialCleared = false;
    bool m_isTriggerArmed = false;
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_newIcon;
};
