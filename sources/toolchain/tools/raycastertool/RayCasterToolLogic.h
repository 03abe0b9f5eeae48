#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class RayCaster;
class VoxelProject;

// The ray caster tool's probe: a box at the controller (or, in a lock mode, along one of the
// volume's axes) whose half-width is kept a whole number of voxels, drawn as a preview every
// frame until the active site's results are in. A trigger release casts it as the active site
// of the current project's ray caster; the radial grows or shrinks the ray length while the
// thumb rests on its buttons, saves the active site and resets to the last saved size. While
// connected to a session a cast, save or reset only goes to the shared world state; while
// recording it goes there and applies here; otherwise it applies here.
class VE_API RayCasterToolLogic : public ToolchainComponent
{
public:
    static constexpr float kDefaultBoxWidth = 0.015f;
    static constexpr float kDefaultMaxDistance = 0.08f;
    static constexpr float kDistanceStep = 0.0025f;
    static constexpr float kMaxDistanceLimit = 0.5f;

    explicit RayCasterToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~RayCasterToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<RayCasterToolLogic>(); }

    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    float GetBoxWidth() const { return m_boxWidth; }
    float GetMaxDistance() const { return m_maxDistance; }
    float GetBoxDepth() const { return m_boxDepth; }
    int GetRayLockMode() const { return m_rayLockMode; }
    void SetRayLockMode(int mode) { m_rayLockMode = mode; }
    // The half-width (and depth) rounded to whole voxels of the current project, at least one.
    void SetBoxScale(float scale);
    void ResetRayCaster();
    void SaveActiveSite();
    const glm::mat4& GetTransform() const { return m_transform; }
    bool IsFlipped() const { return m_isFlipped; }
    bool IsIncreasingDistance() const { return m_isIncreasingDistance; }
    bool IsDecreasingDistance() const { return m_isDecreasingDistance; }

    // The width f rounded to the nearest multiple of the unit u, halves up, and never below
    // u; in double precision, a width given in single precision within its own rounding of a
    // half unit counting as the half.
    static float QuantiseWidth(double f, double u);

private:
    VoxelProject* CurrentProject() const;
    RayCaster* Caster() const;
    int ClientState() const;
    void PlaceBox(VoxelProject& project);

    glm::mat4 m_transform{1.0f};
    glm::mat4 m_pose{1.0f};
    float m_boxWidth = kDefaultBoxWidth;
    float m_maxDistance = kDefaultMaxDistance;
    float m_boxDepth = kDefaultBoxWidth;
    float m_savedBoxWidth = kDefaultBoxWidth;
    float m_savedMaxDistance = kDefaultMaxDistance;
    float m_savedBoxDepth = kDefaultBoxWidth;
    bool m_isIncreasingDistance = false;
    bool m_isDecreasingDistance = false;
    bool m_isFlipped = false;
    int m_rayLockMode = 0;
    Qe::TexturePtr m_increaseIcon;
    Qe::TexturePtr m_decreaseIcon;
    Qe::TexturePtr m_resetRayCasterIcon;
    Qe::TexturePtr m_saveSiteIcon;
};
