#include "projectfileio/CoordinateFrame.h"

#include <gtest/gtest.h>

using ProjectIO::CoordinateFrame;

namespace
{
void ExpectNear(const glm::vec3& a, const glm::vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST(ProjectIOCoordinateFrame, NewFrameIsCentreAndPhysical)
{
    CoordinateFrame frame(glm::vec3(1), glm::vec3(10));
    EXPECT_EQ(frame.GetOrigin(), CoordinateFrame::Center);
    EXPECT_EQ(frame.GetUnits(), CoordinateFrame::PhysicalUnits);
    EXPECT_EQ(int(CoordinateFrame::Center), 0);
    EXPECT_EQ(int(CoordinateFrame::BottomLeft), 1);
    EXPECT_EQ(int(CoordinateFrame::Voxels), 0);
    EXPECT_EQ(int(CoordinateFrame::PhysicalUnits), 1);
}

TEST(ProjectIOCoordinateFrame, VoxelToProjectAndBack)
{
    const glm::vec3 s(0.5f, 2.0f, 4.0f);
    const glm::vec3 e(100.0f, 60.0f, 20.0f);
    const glm::vec3 v(10.0f, 30.0f, 5.0f);

    CoordinateFrame voxels(s, e);
    voxels.SetOrigin(CoordinateFrame::BottomLeft);
    voxels.SetUnits(CoordinateFrame::Voxels);
    const glm::vec3 p =
        voxels.FromCustomFrame(v, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
    ExpectNear(p, (v - e / 2.0f) * s);

    CoordinateFrame project(s, e);
    ExpectNear(project.FromCustomFrame(p, CoordinateFrame::BottomLeft, CoordinateFrame::Voxels),
               p / s + e / 2.0f);
    ExpectNear(project.FromCustomFrame(p, CoordinateFrame::BottomLeft, CoordinateFrame::Voxels), v);
}

TEST(ProjectIOCoordinateFrame, EveryPairOfModesRoundTrips)
{
    const glm::vec3 s(0.3f, 0.7f, 1.9f);
    const glm::vec3 e(64.0f, 32.0f, 16.0f);
    const glm::vec3 p(3.0f, -7.5f, 11.25f);
    const CoordinateFrame::Origin origins[] = {CoordinateFrame::Center,
                                               CoordinateFrame::BottomLeft};
    const CoordinateFrame::Units units[] = {CoordinateFrame::Voxels,
                                            CoordinateFrame::PhysicalUnits};
    for (auto ownO : origins)
        for (auto ownU : units)
            for (auto o : origins)
                for (auto u : units)
                {
                    CoordinateFrame frame(s, e);
                    frame.SetOrigin(ownO);
                    frame.SetUnits(ownU);
                    ExpectNear(frame.ToCustomFrame(frame.FromCustomFrame(p, o, u), o, u), p);
                    if (o == ownO && u == ownU)
                    {
                        EXPECT_EQ(frame.FromCustomFrame(p, o, u), p);
                        EXPECT_EQ(frame.ToCustomFrame(p, o, u), p);
                    }
                }
    // Corner to centre in voxels subtracts half the extent; physical scales it too.
    CoordinateFrame corner(s, e);
    corner.SetOrigin(CoordinateFrame::BottomLeft);
    corner.SetUnits(CoordinateFrame::PhysicalUnits);
    ExpectNear(corner.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits),
               p - e * s / 2.0f);
    ExpectNear(corner.FromCustomFrame(p, CoordinateFrame::BottomLeft, CoordinateFrame::Voxels),
               p / s);
}

TEST(ProjectIOCoordinateFrame, LengthsUseTheMeanVoxelSize)
{
    CoordinateFrame frame(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(10));
    frame.SetUnits(CoordinateFrame::Voxels);
    const float mean = (1.0f + 2.0f + 3.0f) * 0.33333334f;
    EXPECT_FLOAT_EQ(frame.GetMeanVoxelSize(), mean);
    EXPECT_FLOAT_EQ(frame.FromCustomFrame(5.0f, CoordinateFrame::PhysicalUnits), 5.0f * mean);
    EXPECT_FLOAT_EQ(frame.ToCustomFrame(5.0f * mean, CoordinateFrame::PhysicalUnits), 5.0f);
    EXPECT_FLOAT_EQ(frame.FromCustomFrame(5.0f, CoordinateFrame::Voxels), 5.0f);
}
