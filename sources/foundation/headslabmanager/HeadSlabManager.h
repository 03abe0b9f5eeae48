#pragma once
#include "common/VeApi.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <utility>

class ITransformation;
class SlabProject;
namespace Qe
{
class VRWorldTransform;
}

// The slab that follows the head: while enabled, every frame it places two parallel clip
// planes across the viewing direction, the near one 0.4 world units in front of the head
// and the far one the hand's slab width ("slabWidthR" or "slabWidthL", read every frame)
// times the project's scale beyond it, and hands them to the project in its coordinates.
//
//   HeadSlabManager slab;
//   slab.SetIsRightHand(true);
//   slab.SetIsEnabled(true);
//   slab.Update(core->GetVRWorldTransform(), project); // once per frame
//
// Main thread.
class VE_API HeadSlabManager
{
public:
    static constexpr float k_nearDistance = 0.4f;

    void SetIsEnabled(bool enabled) { m_enabled = enabled; }
    bool GetIsEnabled() const { return m_enabled; }
    // Whether the right hand's width applies (else the left hand's).
    void SetIsRightHand(bool rightHand) { m_rightHand = rightHand; }
    bool GetIsRightHand() const { return m_rightHand; }

    // Nothing while disabled, without a world transform, a project or its placement.
    void Update(const Qe::VRWorldTransform* world, SlabProject* project) const;

    // The two planes in project coordinates for a head whose world matrix is `head` (the
    // viewing direction is minus its third column) at `eye`, a slab `width` deep in world
    // units per unit of the project's scale. False, planes untouched, when the viewing
    // direction or the placement gives no plane normal.
    static bool ComputePlanes(const glm::mat4& head, const glm::vec3& eye, float width,
                              const ITransformation& placement,
                              std::pair<glm::vec4, glm::vec4>& planes);

private:
    bool m_enabled = false;
    bool m_rightHand = false;
};
