#include "projectfileio/CoordinateFrame.h"

namespace ProjectIO
{
CoordinateFrame::CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& extent)
    : m_voxelSize(voxelSize), m_extent(extent)
{
}

glm::vec3 CoordinateFrame::Convert(const glm::vec3& position, Origin fromOrigin, Units fromUnits,
                                   Origin toOrigin, Units toUnits) const
{
    if (fromOrigin == toOrigin && fromUnits == toUnits)
    {
        return position;
    }
    // In voxels, where both shifts and scalings are plain. The origin moves only when the
    // origins differ: half the extent added and taken away again would round the position.
    glm::vec3 voxels = fromUnits == PhysicalUnits ? position / m_voxelSize : position;
    if (fromOrigin == Center && toOrigin != Center)
    {
        voxels += m_extent * 0.5f;
    }
    if (toOrigin == Center && fromOrigin != Center)
    {
        voxels -= m_extent * 0.5f;
    }
    return toUnits == PhysicalUnits ? voxels * m_voxelSize : voxels;
}

float CoordinateFrame::Convert(float length, Units fromUnits, Units toUnits) const
{
    if (fromUnits == toUnits)
    {
        return length;
    }
    const float mean = GetMeanVoxelSize();
    return toUnits == PhysicalUnits ? length * mean : length / mean;
}

glm::vec3 CoordinateFrame::FromCustomFrame(const glm::vec3& position, Origin origin,
                                           Units units) const
{
    return Convert(position, m_origin, m_units, origin, units);
}

glm::vec3 CoordinateFrame::ToCustomFrame(const glm::vec3& position, Origin origin,
                                         Units units) const
{
    return Convert(position, origin, units, m_origin, m_units);
}

float CoordinateFrame::FromCustomFrame(float length, Units units) const
{
    return Convert(length, m_units, units);
}

float CoordinateFrame::ToCustomFrame(float length, Units units) const
{
    return Convert(length, units, m_units);
}

float CoordinateFrame::GetMeanVoxelSize() const
{
    return (m_voxelSize.x + m_voxelSize.y + m_voxelSize.z) * 0.33333334f;
}
} // namespace ProjectIO
