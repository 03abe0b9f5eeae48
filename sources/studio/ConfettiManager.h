#pragma once
#include "common/VeApi.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class GeometryRenderer;
namespace Qe
{
class VRWorldTransform;
}
namespace Qe::VR
{
class IController;
}
namespace StateSync
{
class WorldState;
}

// What the confetti asks of the application: where it draws, the shared state the remote
// streams and parties arrive in, and whose stream is the local one.
class ConfettiServices
{
public:
    virtual ~ConfettiServices() = default;
    virtual GeometryRenderer* GetGeometryRenderer() = 0;
    virtual StateSync::WorldState* GetWorldState() = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual bool IsNarrationPlaying() = 0;
    // The own slot while connected to a session (its stream comes from the local source),
    // else -1.
    virtual int GetConnectedSlot() = 0;
};

// One burst: 20 particles thrown out along a direction that spread, fall and vanish.
// The particles are recomputed from the age every frame.
class VE_API ConfettiBurst
{
public:
    static constexpr int k_particles = 20;
    // Particles below this world height are not drawn; the burst ends when its last falls
    // there.
    static constexpr float k_floor = -0.5f;

    ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction);
    // Draws this frame's particles into the renderer (none without one); true when done.
    bool Update(GeometryRenderer* renderer, float dt);

    const glm::vec3& GetOrigin() const { return m_origin; }
    const glm::vec3& GetDirection() const { return m_direction; }
    float GetAge() const { return m_age; }
    // Where particle i is at the current age.
    glm::vec3 ParticlePosition(int i) const;

private:
    friend class ConfettiManager;
    struct Motion
    {
        float k, h, g; // speed factor, step, fall per step
    };
    static Motion MotionAt(float age);
    glm::vec3 Position(const Motion& motion, int i) const;
    // Ages the burst and adds its particles above the floor (counted into added) without
    // emitting them; true when done.
    bool Advance(GeometryRenderer* renderer, float dt, size_t& added);

    glm::vec3 m_origin;
    glm::vec3 m_direction;
    std::array<glm::vec3, k_particles> m_offsets;
    float m_age = 0.0f;
};

// Coloured confetti: the celebration ring of a party, the stream of every participant who
// fires the cannon (through the shared world state) and the local controller's stream.
// Main thread only.
class VE_API ConfettiManager
{
public:
    // However fast peers fire, no more bursts than this live at once, and parties from the
    // shared state start at most once per k_partyInterval seconds (a later one waits).
    static constexpr size_t k_maxBursts = 2000;
    static constexpr float k_partyInterval = 1.0f;

    explicit ConfettiManager(ConfettiServices* services);

    void SetConfettiSource(const std::shared_ptr<Qe::VR::IController>& source)
    {
        m_source = source;
    }
    const std::shared_ptr<Qe::VR::IController>& GetConfettiSource() const { return m_source; }

    // The ring of 48 bursts round the room's centre.
    void Celebrate();
    void Update(float dt);

    const std::vector<ConfettiBurst>& GetBursts() const { return m_bursts; }

private:
    void AddBurst(const glm::vec3& origin, const glm::vec3& direction);
    void FollowWorldState(const StateSync::WorldState& world);

    std::vector<ConfettiBurst> m_bursts;
    ConfettiServices* m_services;
    std::array<double, 32> m_lastTimes{};
    double m_lastParty = 0.0;
    std::shared_ptr<Qe::VR::IController> m_source;
    std::array<bool, 32> m_firstHandFiring{};
    std::array<bool, 32> m_secondHandFiring{};
    // Seconds since the last party from the shared state (starts open).
    float m_sinceParty = k_partyInterval;
};
