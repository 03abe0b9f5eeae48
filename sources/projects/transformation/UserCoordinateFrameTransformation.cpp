#include "projects/transformation/UserCoordinateFrameTransformation.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

void UserCoordinateFrameTransformation::GetBoundingBox(glm::vec3& min, glm::vec3& max) const
{
    min = m_boxMin;
    max = m_boxMax;
}

void UserCoordinateFrameTransformation::SetBoundingBox(const glm::vec3& min, const glm::vec3& max)
{
    m_boxMin = min;
    m_boxMax = max;
}

void UserCoordinateFrameTransformation::SetPosition(const glm::vec3& roomPosition)
{
    m_position = roomPosition - m_offset;
}

void UserCoordinateFrameTransformation::SetRotation(const glm::mat4& rotation)
{
    m_rotation = rotation * glm::inverse(m_parentMatrix);
}

void UserCoordinateFrameTransformation::SetScale(float scale)
{
    m_scale = glm::vec3(scale);
}

void UserCoordinateFrameTransformation::SetOffset(const glm::vec3& offset)
{
    m_offset = offset;
}

void UserCoordinateFrameTransformation::SetParentMatrix(const glm::mat4& parent)
{
    m_parentMatrix = parent;
}

void UserCoordinateFrameTransformation::SetCorrectionScale(const glm::vec3& scale)
{
    m_correctionScale = scale;
}

glm::vec3 UserCoordinateFrameTransformation::GetCorrectionScale() const
{
    return m_correctionScale;
}

glm::vec3 UserCoordinateFrameTransformation::GetPosition() const
{
    return m_position + m_offset;
}

glm::mat4 UserCoordinateFrameTransformation::GetRotation() const
{
    return m_parentMatrix * m_rotation;
}

float UserCoordinateFrameTransformation::GetScale() const
{
    return m_scale.x;
}

glm::vec3 UserCoordinateFrameTransformation::GetOffset() const
{
    return m_offset;
}

glm::mat4 UserCoordinateFrameTransformation::GetParentMatrix() const
{
    return m_parentMatrix;
}

float UserCoordinateFrameTransformation::BoundingBoxDashLength() const
{
    if (glm::length(m_boxMax - m_boxMin) * m_scale.x >= 100.0f || m_boxMin == m_boxMax)
        return -1.0f;
    const glm::mat4 corrected = GetCorrectedTransform();
    const bool finite = !std::isnan(corrected[0][0]) && !std::isnan(corrected[1][1]) &&
                        !std::isnan(corrected[2][2]);
    VEASSERT(finite, "GetCorrectedTransform returned NaNs");
    if (!finite)
        return -1.0f;
    return glm::length(glm::inverse(corrected) * glm::vec4(0.1f, 0.0f, 0.0f, 0.0f));
}

void UserCoordinateFrameTransformation::DrawBoundingBox(GeometryRenderer* renderer,
                                                        const glm::ivec4& colour)
{
    const float dash = BoundingBoxDashLength();
    if (dash < 0.0f || !renderer)
        return;
    // The renderer applies the project's model matrix itself.
    UserGeometrySync unshared;
    renderer->DrawBox(unshared, m_boxMin, m_boxMax, glm::mat4(1.0f), dash, 0.005f, &colour);
}

glm::mat4 UserCoordinateFrameTransformation::GetUnscaledTransform() const
{
    const glm::mat4 anchor = m_pinned ? glm::translate(glm::mat4(1.0f), m_offset) : glm::mat4(1.0f);
    return anchor * glm::translate(glm::mat4(1.0f), m_position) * m_rotation *
           glm::scale(glm::mat4(1.0f), m_scale);
}

glm::mat4 UserCoordinateFrameTransformation::GetCorrectedTransform() const
{
    return GetUnscaledTransform() * glm::scale(glm::mat4(1.0f), m_correctionScale);
}

glm::mat4 UserCoordinateFrameTransformation::GetAnchor() const
{
    return glm::translate(glm::mat4(1.0f), m_offset) * m_parentMatrix;
}

void UserCoordinateFrameTransformation::Decompose(const glm::mat4& m)
{
    m_position = glm::vec3(m[3]);
    const float s = (glm::length(glm::vec3(m[0])) + glm::length(glm::vec3(m[1])) +
                     glm::length(glm::vec3(m[2]))) *
                    0.33333334f;
    m_scale = glm::vec3(s);
    m_rotation = glm::mat4(1.0f);
    for (int c = 0; c < 3; ++c)
        m_rotation[c] = glm::vec4(glm::vec3(m[c]) / s, 0.0f);
}

void UserCoordinateFrameTransformation::SetTransform(const glm::mat4& room)
{
    Decompose(glm::inverse(GetAnchor()) * room);
}

void UserCoordinateFrameTransformation::SetChairTransform(const glm::mat4&) {}

void UserCoordinateFrameTransformation::SetLocalTransform(const glm::mat4& local)
{
    Decompose(local);
}

glm::mat4 UserCoordinateFrameTransformation::GetInverseUnscaledTransform() const
{
    return glm::inverse(GetUnscaledTransform());
}

glm::mat4 UserCoordinateFrameTransformation::GetInverseTransform() const
{
    return glm::inverse(GetCorrectedTransform());
}

glm::mat4 UserCoordinateFrameTransformation::GetPlacementTransform() const
{
    return glm::translate(glm::mat4(1.0f), m_position) * m_rotation *
           glm::scale(glm::mat4(1.0f), m_scale);
}

float UserCoordinateFrameTransformation::GetNormalisedScale() const
{
    const glm::vec3 extent = m_boxMax - m_boxMin;
    // On ties the later axis is taken.
    float largest = extent.x;
    if (extent.y >= largest)
        largest = extent.y;
    if (extent.z >= largest)
        largest = extent.z;
    const float s = 1.0f / largest;
    return std::isinf(s) ? 0.01f : s;
}

void UserCoordinateFrameTransformation::ResetPlacement()
{
    const float s = GetNormalisedScale();
    // The room's up is z, so a flat volume (one picture, a cine series) would lie level
    // at eye height and be seen edge-on from the seat: it is stood up instead and shown as
    // its picture reads, x to the right, rows (y) downwards, seen along its z.
    const glm::vec3 extent = m_boxMax - m_boxMin;
    const float side = std::min(extent.x, extent.y);
    m_rotation = side > 0.0f && extent.z * k_flatRatio <= side
                     ? glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(1, 0, 0))
                     : glm::mat4(1.0f);
    if (m_pinned)
        m_position = glm::vec3(0.0f);
    else
        m_position = k_roomCentre -
                     glm::vec3(m_rotation * glm::vec4((m_boxMax + m_boxMin) * 0.5f * s, 0.0f));
    m_scale = glm::vec3(s);
    SetOffset(m_pinned ? k_pinnedOffset : glm::vec3(0.0f));
}

void UserCoordinateFrameTransformation::ToAnchorFrameRay(glm::vec3& origin,
                                                         glm::vec3& direction) const
{
    const glm::mat4 inverseAnchor = glm::inverse(GetAnchor());
    origin = glm::vec3(inverseAnchor * glm::vec4(origin, 1.0f));
    direction = glm::vec3(inverseAnchor * glm::vec4(direction, 0.0f));
}

glm::vec3 UserCoordinateFrameTransformation::WorldToLocal(const glm::vec3& p) const
{
    return glm::vec3(GetInverseTransform() * glm::vec4(p, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::LocalToWorld(const glm::vec3& p) const
{
    return glm::vec3(GetCorrectedTransform() * glm::vec4(p, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::ToAnchorFrame(const glm::vec3& p) const
{
    return glm::vec3(glm::inverse(GetAnchor()) * glm::vec4(p, 1.0f));
}

float UserCoordinateFrameTransformation::RoomLengthToLocal(float length) const
{
    return glm::length(length * GetInverseTransform()[0]);
}

void UserCoordinateFrameTransformation::Rotate(const glm::mat4& rotation)
{
    m_rotation = m_rotation * rotation;
}

bool UserCoordinateFrameTransformation::SetPinned(bool pinned)
{
    if (pinned == m_pinned)
        return false;
    m_pinned = pinned;
    ResetPlacement();
    return true;
}
