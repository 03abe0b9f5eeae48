#include "studio/ConfettiManager.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "sharedconstants/LabelPalette.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <cmath>
#include <cstdlib>

namespace
{
using CB = StateSync::WorldStateBlock;

bool ConfettiFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

ConfettiBurst::ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction) : m_origin(origin)
{
    // A zero direction (an empty controller matrix) would make every particle NaN: such a
    // burst goes straight up.
    const float length = glm::length(direction);
    m_direction = length > 1e-6f ? direction / length : glm::vec3(0.0f, 0.0f, 1.0f);
    // Uniform in [-0.25, 0.25] whatever the C library's RAND_MAX (2^31 - 1 here).
    for (glm::vec3& offset : m_offsets)
        for (int c = 0; c < 3; ++c)
            offset[c] = float(double(std::rand()) * (0.5 / double(RAND_MAX)) - 0.25);
    m_offsets.back().z = 0.25f;
}

ConfettiBurst::Motion ConfettiBurst::MotionAt(float age)
{
    Motion m;
    m.k = std::pow(100.0f, 1.0f - 2.0f * age) + 10.0f;
    m.h = 0.2f * age;
    m.g = -49.0f * m.h;
    return m;
}

glm::vec3 ConfettiBurst::Position(const Motion& m, int i) const
{
    const glm::vec3 v = (m_offsets[size_t(i)] + m_direction) * m.k;
    glm::vec3 p = m_origin;
    p.x += 5.0f * m.h * v.x;
    p.y += 5.0f * m.h * v.y;
    // Five steps of the falling vertical speed: v.z + n g for n = 1 .. 5.
    p.z += m.h * (5.0f * v.z + 15.0f * m.g);
    return p;
}

glm::vec3 ConfettiBurst::ParticlePosition(int i) const
{
    return Position(MotionAt(m_age), i);
}

bool ConfettiBurst::Advance(GeometryRenderer* renderer, float dt, size_t& added)
{
    // The label colours of the particles, looked up once.
    static const std::array<glm::ivec4, k_particles> colours = []
    {
        std::array<glm::ivec4, k_particles> c;
        for (int i = 0; i < k_particles; ++i)
            c[size_t(i)] = GetLabelColorIntRGBA(i);
        return c;
    }();
    m_age += 0.1f * dt;
    const Motion m = MotionAt(m_age);
    float lastHeight = 0.0f;
    for (int i = 0; i < k_particles; ++i)
    {
        const glm::vec3 p = Position(m, i);
        lastHeight = p.z;
        if (p.z > k_floor && renderer)
        {
            renderer->AddVertex(p, 0.005f, colours[size_t(i)]);
            ++added;
        }
    }
    return !(lastHeight > k_floor);
}

bool ConfettiBurst::Update(GeometryRenderer* renderer, float dt)
{
    size_t added = 0;
    const bool finished = Advance(renderer, dt, added);
    if (added > 0)
        renderer->EmitPoints();
    return finished;
}

ConfettiManager::ConfettiManager(ConfettiServices* services) : m_services(services) {}

void ConfettiManager::AddBurst(const glm::vec3& origin, const glm::vec3& direction)
{
    if (m_bursts.size() >= k_maxBursts || !ConfettiFinite(origin) || !ConfettiFinite(direction))
        return;
    ConfettiBurst burst(origin, direction);
    burst.Update(m_services ? m_services->GetGeometryRenderer() : nullptr, 0.0f);
    m_bursts.push_back(burst);
}

void ConfettiManager::Celebrate()
{
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
        {
            if (i != 0 && i != 6 && j != 0 && j != 6)
                continue;
            const glm::vec3 origin(float(i) * 0.6666667f - 2.0f, float(j) * 0.67f - 2.0f, 0.0f);
            AddBurst(origin, glm::vec3(0.0f, 0.0f, 1.0f));
            AddBurst(origin, glm::vec3(0.0f, 0.0f, 1.0f));
        }
}

void ConfettiManager::FollowWorldState(const StateSync::WorldState& world)
{
    const double party = world.Get<double>(CB::PartyMode);
    if (std::isfinite(party) && party != m_lastParty && party != 0.0 &&
        m_sinceParty >= k_partyInterval)
    {
        m_lastParty = party;
        m_sinceParty = 0.0f;
        Celebrate();
    }
    const int own = m_services->GetConnectedSlot();
    for (size_t u = 0; u < 32; ++u)
    {
        const size_t entry = CB::ConfettiBuffer + CB::k_confettiEntry * u;
        const double time = world.Get<double>(entry);
        if (std::isfinite(time) && time != m_lastTimes[u])
        {
            const bool second = world.Get<uint8_t>(entry + sizeof(double)) != 0;
            (second ? m_secondHandFiring : m_firstHandFiring)[u] = time != 0.0;
            m_lastTimes[u] = time;
        }
        if (int(u) == own)
            continue;
        const bool second = m_secondHandFiring[u];
        if (!second && !m_firstHandFiring[u])
            continue;
        const size_t hands = second ? size_t(CB::HandleTransforms2) : size_t(CB::HandleTransforms);
        const glm::mat4 hand = world.Get<glm::mat4>(hands + sizeof(glm::mat4) * u);
        AddBurst(glm::vec3(hand[3]), -glm::vec3(hand[2]));
    }
}

void ConfettiManager::Update(float dt)
{
    if (std::isfinite(dt) && dt > 0.0f)
        m_sinceParty += dt;
    if (!m_services)
        return;
    if (m_source)
        if (Qe::VRWorldTransform* world = m_services->GetVRWorldTransform())
        {
            const glm::mat4 pose = world->GetMatrix() * m_source->GetOrientation();
            AddBurst(world->TransformPoint(m_source->GetPosition()), -glm::vec3(pose[2]));
        }
    StateSync::WorldState* world = m_services->GetWorldState();
    if (world && (world->m_changed || m_services->IsNarrationPlaying()))
        FollowWorldState(*world);

    // Every burst's particles go out as one batch of points.
    GeometryRenderer* renderer = m_services->GetGeometryRenderer();
    size_t kept = 0, added = 0;
    for (size_t i = 0; i < m_bursts.size(); ++i)
        if (!m_bursts[i].Advance(renderer, dt, added))
        {
            if (kept != i)
                m_bursts[kept] = m_bursts[i];
            ++kept;
        }
    if (added > 0)
        renderer->EmitPoints();
    m_bursts.erase(m_bursts.begin() + std::ptrdiff_t(kept), m_bursts.end());
}
