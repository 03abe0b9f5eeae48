#include "toolchain/TeleportArc.h"

#include "geometryrenderer/GeometryRenderer.h"

namespace
{
float g_teleportPhase = 0.0f;
}

float TeleportArc::GetPhase()
{
    return g_teleportPhase;
}

void TeleportArc::SetPhase(float phase)
{
    g_teleportPhase = phase;
}

void TeleportArc::Set(const glm::vec3& start, const glm::vec3& direction)
{
    m_start = start;
    const float length = glm::length(direction);
    m_direction = length > 0.0f ? direction / length : glm::vec3(0.0f);
}

void TeleportArc::Advance(glm::vec3& point, const glm::vec3& velocity, float span, int substeps)
{
    if (substeps <= 0)
        return;
    const float h = span / float(substeps);
    const glm::vec3 from = point;
    const float z0 = point.z;
    for (int i = 0; i < substeps; ++i)
        point += velocity * h;
    const float z1 = point.z;
    if (z0 > 0.0f && z1 <= 0.0f)
    {
        const float f = z0 / (z0 - z1);
        m_landing = from + (point - from) * f;
    }
}

void TeleportArc::Draw(GeometryRenderer& renderer, float seconds)
{
    const glm::vec3 velocity = kSpeed * m_direction;
    glm::vec3 position = m_start;
    g_teleportPhase += seconds * kPhaseRate;
    float offset;
    if (g_teleportPhase > kPhasePeriod)
    {
        g_teleportPhase = 0.0f;
        offset = 0.0f;
    }
    else if (g_teleportPhase > kDash)
    {
        renderer.AddVertex(position, kVertexSize, m_color);
        Advance(position, velocity, g_teleportPhase - kDash, kSubsteps);
        renderer.AddVertex(position, kVertexSize, m_color);
        renderer.EmitLines();
        offset = kDash;
    }
    else
    {
        offset = g_teleportPhase;
    }
    Advance(position, velocity, offset, kSubsteps);
    for (int i = 0; i < kMaxDashes; ++i)
    {
        const glm::vec3 a = position;
        Advance(position, velocity, kDash, kSubsteps);
        const glm::vec3 b = position;
        if (b.z < 0.0f)
            break;
        Advance(position, velocity, kDash, kSubsteps);
        renderer.AddVertex(a, kVertexSize, m_color);
        renderer.AddVertex(b, kVertexSize, m_color);
        renderer.EmitLines();
    }
    if (!(m_start.z > 0.0f && m_start.z * (kSpeed * m_direction.z) * 100.0f <= 0.0f))
        m_landing = glm::vec3(kNoLanding);
}
