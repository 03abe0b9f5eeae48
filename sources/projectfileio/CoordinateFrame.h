#pragma once
#include "common/VeApi.h"

#include <glm/vec3.hpp>

namespace ProjectIO
{
// Converts positions and lengths between the ways a project's space is written
// down: origin at the volume's centre or at its corner, in voxels or in physical
// units. The frame's own modes are set with SetOrigin and SetUnits; a new frame is
// (Center, PhysicalUnits).
//
//   CoordinateFrame frame(voxelSize, extent);
//   frame.SetOrigin(CoordinateFrame::BottomLeft);
//   frame.SetUnits(CoordinateFrame::Voxels);
//   glm::vec3 p = frame.FromCustomFrame(voxel, CoordinateFrame::Center,
//                                       CoordinateFrame::PhysicalUnits); // (v - e/2) * s
class VE_API CoordinateFrame
{
public:
    enum Origin
    {
        Center = 0,
        BottomLeft = 1,
    };
    enum Units
    {
        Voxels = 0,
        PhysicalUnits = 1,
    };

    // voxelSize: physical size of one voxel per axis; extent: the volume in voxels.
    CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& extent);

    void SetOrigin(Origin origin) { m_origin = origin; }
    void SetUnits(Units units) { m_units = units; }
    Origin GetOrigin() const { return m_origin; }
    Units GetUnits() const { return m_units; }
    const glm::vec3& GetVoxelSize() const { return m_voxelSize; }
    const glm::vec3& GetExtent() const { return m_extent; }

    // A position given in this frame's own modes, expressed in (origin, units).
    glm::vec3 FromCustomFrame(const glm::vec3& position, Origin origin, Units units) const;
    // A position given in (origin, units), expressed in this frame's own modes.
    glm::vec3 ToCustomFrame(const glm::vec3& position, Origin origin, Units units) const;

    // A length (a radius) in this frame's units, expressed in `units`; the mean voxel
    // size converts between voxels and physical units.
    float FromCustomFrame(float length, Units units) const;
    // A length given in `units`, expressed in this frame's units.
    float ToCustomFrame(float length, Units units) const;

    // (s.x + s.y + s.z) * 0.33333334, in single precision.
    float GetMeanVoxelSize() const;

private:
    glm::vec3 Convert(const glm::vec3& position, Origin fromOrigin, Units fromUnits,
                      Origin toOrigin, Units toUnits) const;
    float Convert(float length, Units fromUnits, Units toUnits) const;

    glm::vec3 m_voxelSize;
    glm::vec3 m_extent;
    Origin m_origin = Center;
    Units m_units = PhysicalUnits;
};
} // namespace ProjectIO
