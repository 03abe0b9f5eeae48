#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>

class GeometryRenderer;

// The pointer of a teleporting user: a dashed line from the controller along its pointing
// direction down to the floor (the plane z = 0 of the world), its dashes running away from
// the hand, and the point where it meets the floor. One dash phase is shared by every arc.
class VE_API TeleportArc
{
public:
    static constexpr float kSpeed = 6.0f;
    static constexpr float kPhaseRate = 0.1f;
    static constexpr float kDash = 0.03f;
    static constexpr float kPhasePeriod = 0.06f;
    static constexpr int kMaxDashes = 50;
    static constexpr int kSubsteps = 5;
    static constexpr float kVertexSize = 0.005f;
    static constexpr float kNoLanding = -1000.0f;

    void Set(const glm::vec3& start, const glm::vec3& direction);
    // Advances the shared phase, emits the dashes and updates the landing point.
    void Draw(GeometryRenderer& renderer, float seconds);
    // Moves the point along the velocity for the time span in `substeps` steps and records
    // where a step crosses the floor.
    void Advance(glm::vec3& point, const glm::vec3& velocity, float span, int substeps);

    // (-1000, -1000, -1000) when the line does not reach the floor.
    glm::vec3 m_landing{kNoLanding};
    glm::vec3 m_start{0.0f};
    glm::vec3 m_direction{0.0f, 0.0f, -1.0f};
    glm::ivec3 m_color{255, 255, 255};

    static float GetPhase();
    static void SetPhase(float phase);
};
