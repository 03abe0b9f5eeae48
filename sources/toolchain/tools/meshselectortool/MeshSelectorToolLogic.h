#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class MeshMover;
class SurfaceMesh;
class VoxelProject;

// The mesh selector tool's logic: the pointer ray hovers the nearest surface mesh of the main
// project (Core's project) and of the attached one, the trigger selects the hovered mesh (again,
// or on empty space, deselects), a label beside the controller names the selection and its tags,
// and holding the trigger 0.5 s on a selection hands the mesh to the tool's MeshMover. The radial
// menu resets the meshes' visibility, hides or clears the selection and fills the current
// project's mask inside the selected mesh.
//
// The main project stays the first of the pair even while the attached project is the current
// one, so that its meshes stay selectable; the attached project is the second when it is not
// the main one.
class VE_API MeshSelectorToolLogic : public ToolchainComponent
{
public:
    static constexpr float kHoldToMove = 0.5f;
    static constexpr float kRayCap = 100.0f;
    static constexpr float kRayWidth = 0.002f;
    static constexpr float kLabelScale = 0.00015f;
    static constexpr int kLabelMargin = 50;
    static constexpr int kBackgroundMargin = 10;

    explicit MeshSelectorToolLogic(Tool* tool);
    ~MeshSelectorToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<MeshSelectorToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void DrawRemote(const RemoteHand& remote) override;
    bool IsDisabled() override;

    // attached false: the main project; true: the attached one. keep: relabel the present
    // selection (a remote hand) instead of toggling it from the hover.
    void UpdateSelection(bool attached, bool keep);
    void DrawSelectionLabel(bool attached);

    // The radial actions.
    void ResetMeshes();
    void HideSelection();
    void ClearSelection();
    void CreateMask();

    float GetHoldTime() const { return m_holdTime; }
    // "<b>name</b>" and, each on a line of its own, the tags in stored order.
    static std::string LabelText(const std::string& name, const std::vector<std::string>& tags);
    // The hand's entry of the mesh manager's per-hand pairs: 0 primary, 1 secondary.
    int HandIndex() const;

private:
    VoxelProject* CurrentProject() const;
    VoxelProject* PairProject(bool attached) const;
    MeshMover* Mover() const;
    // The ray as the pointer draws it: from the tip along the tilted pointing axis (world).
    bool PointerRay(glm::vec3& origin, glm::vec3& direction) const;
    void Pick(VoxelProject& project, int slot, const glm::vec3& origin, const glm::vec3& direction,
              bool gateCapture);
    void HideOrClear(bool hide);

    float m_holdTime = 0.0f;
    bool m_maskHighlight = false;
    // The mesh each project's pick found last (main, attached): the press acts on it, also when
    // the mesh manager has cleared its hover for the frame.
    std::weak_ptr<SurfaceMesh> m_picked[2];
    Qe::TexturePtr m_labelBackground;
    Qe::TexturePtr m_resetIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_clearIcon;
    Qe::TexturePtr m_maskIcon;
};
