// The annotating user's journey, from a fresh project to what the user keeps: with simulated
// hands in the whole engine, two counting points, a distance, a label, a cut plane, a mask
// stroke in a box region and three skeleton nodes; the project left with "Save & Exit" and
// opened again holds all of them; the mask statistics of the region equal NumPy's over the
// same voxels and the exported SWC file, parsed by plain Python, holds the three nodes; and a
// picture of the reopened project, against one of the bare volume, shows the points, the
// distance's line and the label where the camera projects them and as large as they are
// drawn, something near the distance's label and each node, and the volume gone beyond the
// cut.
#include "support/CommandOutput.h"
#include "support/FinishedProject.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/ToolSession.h"
#include "support/ToolSessionPointing.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/maskstats/MaskStatsCalculator.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/skeletons/ProjectSkeletonFiles.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qescene/Camera.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/labeltool/LabelToolLogic.h"
#include "toolchain/tools/measuringtool/MeasuringToolLogic.h"
#include "toolchain/tools/roitool/RoiToolLogic.h"
#include "toolchain/tools/roitool/RoiToolMenuHandler.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace annotatejourney
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kSide = 16;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

// Intensities that differ from voxel to voxel, so that a statistic over the wrong voxels
// shows.
uint8_t Intensity(int x, int y, int z)
{
    return uint8_t(20 + (7 * x + 13 * y + 29 * z) % 97);
}

std::filesystem::path MakeVolume(const std::filesystem::path& folder)
{
    return VeTest::MakeOneBlockProject(
        folder, "annotate", kSide, Intensity,
        [](ProjectIO::Project& p) { p.GetDBAccessor().SetValue<std::string>("voxelUnit", "um"); });
}

class AnnotateJourney : public testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options;
        options.makeProject = MakeVolume;
        m_session = std::make_unique<VeTest::ToolSession>(options);
    }
    VeTest::ToolSession& S() { return *m_session; }
    VoxelProject& Project() { return *S().Current(); }
    ITransformation& Placement() { return *Project().GetTransformation(); }
    glm::vec3 TipInProject(int hand) { return Placement().WorldToLocal(S().ExpectedTip(hand)); }

    // Poses the hand so that its tip lands on the project point: the tip follows the tracked
    // position through an affine map, measured once per hand from three nudges untilted.
    void TipAt(int hand, const glm::vec3& project, const glm::mat4& rotation = glm::mat4(1.0f))
    {
        Map& map = m_maps[hand];
        if (!map.measured)
        {
            S().Pose(hand, kHand);
            map.origin = S().ExpectedTip(hand);
            for (int axis = 0; axis < 3; ++axis)
            {
                glm::vec3 nudge(0.0f);
                nudge[axis] = 0.1f;
                S().Pose(hand, kHand + nudge);
                map.linear[axis] = (S().ExpectedTip(hand) - map.origin) / 0.1f;
            }
            map.measured = true;
        }
        const glm::vec3 world = Placement().LocalToWorld(project);
        glm::vec3 tracked = kHand + glm::inverse(map.linear) * (world - map.origin);
        S().Pose(hand, tracked, rotation);
        // A turned hand's tip lies elsewhere: the pose is moved by what it misses.
        if (rotation != glm::mat4(1.0f))
            S().Pose(hand, tracked + glm::inverse(map.linear) * (world - S().ExpectedTip(hand)),
                     rotation);
    }
    // A trigger click with the tip at the project point; where the tip was.
    glm::vec3 ClickAt(int hand, const glm::vec3& project)
    {
        TipAt(hand, project);
        const glm::vec3 tip = TipInProject(hand);
        S().Click(hand, Qe::VR::IController::Trigger);
        return tip;
    }
    // Both hands far below the project, out of the pictures.
    void HandsAway()
    {
        S().Pose(kPrimary, glm::vec3(0.3f, -2.0f, 0.5f));
        S().Pose(kSecondary, glm::vec3(-0.3f, -2.0f, 0.5f));
    }

    struct Map
    {
        bool measured = false;
        glm::vec3 origin{0.0f};
        glm::mat3 linear{1.0f};
    };
    std::unique_ptr<VeTest::ToolSession> m_session;
    std::map<int, Map> m_maps;
};

// The pixels that differ between two pictures of the same size (more than 30 in a channel).
std::vector<bool> Changed(const Raster& before, const Raster& after, const glm::ivec2& size)
{
    std::vector<bool> changed(size_t(size.x) * size_t(size.y), false);
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* a = before.GetScanLinePtr(y, 0, false);
        const uint8_t* b = after.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < size.x; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[3 * x + c]) - int(b[3 * x + c])) > 30)
                    changed[size_t(y) * size_t(size.x) + size_t(x)] = true;
    }
    return changed;
}

// The changed pixels within `radius` of a picture point: their count and centroid.
struct Blob
{
    int count = 0;
    glm::vec2 centroid{0.0f};
    glm::vec2 low{1e9f};
    glm::vec2 high{-1e9f};
};
Blob BlobAround(const std::vector<bool>& changed, const glm::ivec2& size, const glm::vec2& at,
                float radius)
{
    Blob blob;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
            if (!changed[size_t(y) * size_t(size.x) + size_t(x)] || glm::distance(p, at) > radius)
                continue;
            ++blob.count;
            blob.centroid += p;
            blob.low = glm::min(blob.low, p);
            blob.high = glm::max(blob.high, p);
        }
    if (blob.count > 0)
        blob.centroid /= float(blob.count);
    return blob;
}

TEST_F(AnnotateJourney, EveryAnnotationIsKeptMeasuredExportedAndShown)
{
    VE_SKIP_UNLESS_SESSION_READY(S());

    // The pictures' camera looks down the project's z axis at its centre, its y axis up in
    // the picture, the hands out of the view.
    const glm::ivec2 size(240, 180);
    auto lookAtProject = [&]
    {
        HandsAway();
        ConfigManager::SetBoolVariable("showBoundingBox", false);
        Project().GetROIManager()->SetDrawBoundingBox(false);
        const glm::vec3 eye =
            S().ToTracking(Placement().LocalToWorld(glm::vec3(0.0f, 0.0f, 30.0f)));
        const glm::vec3 centre = S().ToTracking(Placement().LocalToWorld(glm::vec3(0.0f)));
        const glm::vec3 up =
            S().ToTracking(Placement().LocalToWorld(glm::vec3(0.0f, 1.0f, 0.0f))) - centre;
        S().Runtime().devices[VeTest::ToolSession::kHeadset].pose =
            glm::inverse(glm::lookAt(eye, centre, glm::normalize(up)));
        S().Frames(3);
    };
    lookAtProject();
    const Raster bare = S().Picture(size, "bare");
    ASSERT_TRUE(bare.Valid());

    // Two counting points.
    S().SelectTool("CountingTool");
    std::vector<glm::vec3> points;
    points.push_back(ClickAt(kPrimary, {-6.0f, 5.0f, 0.0f}));
    points.push_back(ClickAt(kPrimary, {-3.0f, 5.0f, 0.0f}));
    ASSERT_EQ(Project().GetCountingPointManager()->GetTotalCount(), 2);

    // A distance between two anchors.
    S().SelectTool("MeasuringTool");
    auto* measuring = S().Find<MeasuringToolLogic>(kPrimary);
    ASSERT_NE(measuring, nullptr);
    std::vector<glm::vec3> anchors;
    anchors.push_back(ClickAt(kPrimary, {0.0f, 5.0f, 0.0f}));
    anchors.push_back(ClickAt(kPrimary, {4.0f, 5.0f, 0.0f}));
    measuring->FinishMeasurement();
    ASSERT_EQ(Project().GetMeasuringToolManager()->GetDistanceMeasurements().size(), 1u);

    // A label, from the project's list of texts.
    ProjectIO::Project file = Project().GetProjectFile();
    ASSERT_TRUE(file.CreateLabel(file.GetCurrentExperiment(), "nucleus"));
    LabelManager* labels = Project().GetLabelManager();
    labels->LoadLabelsFromDB();
    S().SelectTool("LabelTool");
    labels->SetCurrentLabelIndex(0);
    // The largest size: the tool's radial buttons step it up.
    auto* labelling = S().Find<LabelToolLogic>(kPrimary);
    ASSERT_NE(labelling, nullptr);
    for (int step = 0; step < 7; ++step)
        labelling->IncreaseSize();
    const glm::vec3 labelAt = ClickAt(kPrimary, {-5.0f, -0.5f, 0.0f});
    ASSERT_EQ(labels->GetPlacedLabels().size(), 1u);

    // A cut plane snapped to the axis nearest the hand's blade, the hand turned a quarter
    // about the vertical: it cuts off the volume's right side.
    S().SelectTool("CutplaneTool");
    auto* cutter = S().Find<CutPlane>(kPrimary);
    ASSERT_NE(cutter, nullptr);
    const glm::mat4 turned =
        glm::rotate(glm::mat4(1.0f), glm::radians(120.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    TipAt(kPrimary, {0.0f, -6.5f, 0.0f}, turned);
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(2);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    auto cutPlanes = [&]
    {
        std::vector<glm::vec4> planes;
        for (const glm::vec4& plane : Project().GetOctree()->GetCutPlaneList())
            if (plane != glm::vec4(0.0f))
                planes.push_back(plane);
        return planes;
    };
    const std::vector<glm::vec4> cuts = cutPlanes();
    ASSERT_EQ(cuts.size(), 1u);

    // A box drawn with the trigger while the mask preview is on, locked by the next click,
    // and a stroke of the brush inside it.
    S().SelectTool("RoiTool");
    // The tool's panels come with the menus' choice of the tool.
    S().GetCore().GetMenuStateMachine()->SetTool(true, "RoiTool");
    S().Frames(1);
    ROIManager& roi = *Project().GetROIManager();
    auto* painter = S().Find<RoiToolLogic>(kPrimary);
    ASSERT_NE(painter, nullptr);
    Project().GetDVR().lock()->SetMaskPreviewEnabled(true);
    TipAt(kPrimary, {-7.2f, -6.3f, -3.2f});
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    TipAt(kPrimary, {-0.7f, -2.7f, 2.8f});
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_TRUE(roi.GetIsRoiDrawn());
    TipAt(kPrimary, {7.0f, 7.0f, 7.0f});
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_TRUE(roi.GetLocked());
    painter->SetBrushSize(16);
    TipAt(kPrimary, {-5.0f, -5.0f, 0.0f});
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    for (int i = 1; i <= 6; ++i)
        TipAt(kPrimary, {-5.0f + 0.5f * float(i), -5.0f, 0.0f});
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(2);
    painter->LockRoi(false);
    roi.WaitForMaskWrites();
    // The region kept with its panel's button.
    Qe::BasicEvents::GUIAction save;
    save.action = "save_new_roi";
    save.ongoing = false;
    S().Find<RoiToolMenuHandler>(kPrimary)->OnEvent(save);
    S().Frames(1);
    const glm::vec3 boxMin = roi.GetMin();
    const glm::vec3 boxMax = roi.GetMax();
    const std::vector<uint16_t> painted =
        Project().GetOctree()->GetMaskBlockFromFile(0).ReadUInt16();
    ASSERT_EQ(painted.size(), size_t(kSide * kSide * kSide));
    ASSERT_GT(std::count_if(painted.begin(), painted.end(), [](uint16_t id) { return id != 0; }),
              10);

    // Three skeleton nodes, chained.
    S().SelectTool("SWCTool");
    std::vector<glm::vec3> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(ClickAt(kPrimary, {0.0f + 2.0f * float(i), -1.0f, 0.0f}));

    // Saved and left as the user leaves, and opened again; the headset as at the start.
    S().Runtime().devices[VeTest::ToolSession::kHeadset].pose =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.6f, 0.0f));
    ASSERT_TRUE(VeTest::ExitProjectByHand(S(), kPrimary, "Save & Exit"));
    ASSERT_EQ(S().Project(), nullptr);
    ASSERT_TRUE(S().OpenProjectFiles());

    // All of it is there.
    const std::vector<CountingPointManager::ColorPoint> counted =
        Project().GetCountingPointManager()->GetCountPointList();
    ASSERT_EQ(counted.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k)
        EXPECT_LT(glm::distance(counted[k].position, points[k]), 1e-3f) << k;
    MeasuringToolManager& measurements = *Project().GetMeasuringToolManager();
    const auto distances = measurements.GetDistanceMeasurements();
    ASSERT_EQ(distances.size(), 1u);
    ASSERT_EQ(distances[0].size(), 2u);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_LT(glm::distance(distances[0][k].position, anchors[k]), 1e-3f) << k;
    EXPECT_NEAR(distances[0][1].cumulativeLength, glm::distance(anchors[0], anchors[1]), 1e-3f);
    ASSERT_EQ(measurements.GetDistanceLabels().size(), 1u);
    labels = Project().GetLabelManager();
    const std::vector<LabelManager::PlacedLabelInfo> placed = labels->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "nucleus");
    EXPECT_LT(glm::distance(placed[0].position, labelAt), 1e-3f);
    const std::vector<glm::vec4> cutsAfter = cutPlanes();
    ASSERT_EQ(cutsAfter.size(), 1u);
    EXPECT_LT(glm::distance(cutsAfter[0], cuts[0]), 1e-5f);
    file = Project().GetProjectFile();
    const std::vector<int32_t> regions = file.GetRoiIDList();
    ASSERT_FALSE(regions.empty());
    const int region = regions.back();
    EXPECT_LT(glm::distance(file.GetMinROIPoint(file.GetCurrentExperiment(), region), boxMin),
              1e-3f);
    EXPECT_LT(glm::distance(file.GetMaxROIPoint(file.GetCurrentExperiment(), region), boxMax),
              1e-3f);
    EXPECT_EQ(Project().GetOctree()->GetMaskBlockFromFile(0).ReadUInt16(), painted);
    // The region tool again, through the menus, and the region picked from its list.
    S().SelectTool("RoiTool");
    S().GetCore().GetMenuStateMachine()->SetTool(true, "RoiTool");
    S().Frames(1);
    Project().GetROIManager()->SelectRoiByID(region);
    S().Frames(2);
    EXPECT_LT(glm::distance(Project().GetROIManager()->GetMin(), boxMin), 1e-3f);
    EXPECT_LT(glm::distance(Project().GetROIManager()->GetMax(), boxMax), 1e-3f);
    S().SelectTool("SWCTool");
    Project().GetROIManager()->ResetROI();
    SWCManager& skeleton = *Project().GetSWCManager();
    for (int64_t id = 0; id < 3; ++id)
        EXPECT_LT(glm::distance(skeleton.GetVertex(id, true).position, nodes[size_t(id)]), 1e-3f)
            << id;

    // The region's mask statistics against NumPy's over the same voxels, and the skeleton's
    // SWC file parsed by plain Python.
    VeTest::TempDir folder;
    {
        std::ofstream volume(folder.Path() / "volume.raw", std::ios::binary);
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    volume.put(char(Intensity(x, y, z)));
        std::ofstream mask(folder.Path() / "mask.raw", std::ios::binary);
        mask.write(reinterpret_cast<const char*>(painted.data()),
                   std::streamsize(painted.size() * sizeof(uint16_t)));
        std::ofstream placedNodes(folder.Path() / "nodes.txt");
        const glm::vec3 voxel = file.GetVoxelSize();
        for (const glm::vec3& node : nodes)
            placedNodes << node.x * voxel.x << " " << node.y * voxel.y << " " << node.z * voxel.z
                        << "\n";
    }
    MaskStatsCalculator statistics(file);
    ASSERT_TRUE(statistics.Calculate(file.GetCurrentExperiment(), false, region));
    ASSERT_TRUE(statistics.ExportResultsToCSV((folder.Path() / "stats.csv").string()));
    ASSERT_TRUE(ProjectIO::ExportSkeletonSWC(file, file.GetCurrentExperiment(),
                                             (folder.Path() / "skeleton.swc").string()));
    std::string command = "timeout 60 /usr/bin/python3 '" +
                          (VE_TEST_SOURCE_DIR / "annotate_journey_reference.py").string() + "' '" +
                          folder.Path().string() + "' " + std::to_string(kSide);
    for (const glm::vec3& corner : {boxMin, boxMax})
        for (int a = 0; a < 3; ++a)
        {
            char number[32];
            std::snprintf(number, sizeof number, " %.9g", double(corner[a]));
            command += number;
        }
    const std::string reference = VeTest::CommandOutput(command);
    EXPECT_NE(reference.find("stats: ok"), std::string::npos) << reference;
    EXPECT_NE(reference.find("swc: ok"), std::string::npos) << reference;

    // The picture of the reopened project against the one of the bare volume: each object
    // where the camera projects it. The volume's own voxels beyond the cut are gone.
    lookAtProject();
    const Raster kept = S().Picture(size, "kept");
    ASSERT_TRUE(kept.Valid());
    const std::vector<bool> changed = Changed(bare, kept, size);
    auto at = [&](int x, int y) { return bool(changed[size_t(y) * size_t(size.x) + size_t(x)]); };
    auto pixel = [&](const glm::vec3& project)
    { return glm::vec2(S().PicturePixel(Placement().LocalToWorld(project), size)); };
    // Picture pixels per project unit at a project point (the camera is 60 degrees high).
    auto perUnit = [&](const glm::vec3& project)
    {
        const float depth = S().PicturePixel(Placement().LocalToWorld(project), size).z;
        return Placement().GetScale() * 0.5f * float(size.y) / std::tan(glm::radians(30.0f)) /
               depth;
    };

    // Counting points: discs of their size in project units, never narrower than four
    // pixels, centred on their projections.
    const float pointSize = Project().GetCountingPointManager()->GetDefaultPointRadius() *
                            ConfigManager::GetFloatVariable("radiusMultiplier");
    for (size_t k = 0; k < points.size(); ++k)
    {
        const float radius = std::max(pointSize * perUnit(points[k]), 2.0f);
        const Blob disc = BlobAround(changed, size, pixel(points[k]), 2.0f * radius + 2.0f);
        ASSERT_GT(disc.count, 0) << "point " << k;
        EXPECT_LT(glm::distance(disc.centroid, pixel(points[k])), 1.0f) << "point " << k;
        EXPECT_NEAR(std::sqrt(float(disc.count) / 3.14159f), radius, 1.0f) << "point " << k;
    }

    // The distance: its line between the anchors' projections; its label somewhere near the
    // place it is drawn at, whatever its size.
    const glm::vec2 from = pixel(anchors[0]);
    const glm::vec2 to = pixel(anchors[1]);
    int onLine = 0;
    const int samples = 20;
    for (int i = 0; i < samples; ++i)
    {
        const glm::vec2 p = glm::mix(from, to, 0.2f + 0.6f * float(i) / float(samples - 1));
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            near = near || at(int(p.x), int(p.y) + dy);
        onLine += near;
    }
    EXPECT_GE(onLine, samples * 9 / 10) << "the distance's line";
    const glm::vec2 distanceLabel = pixel(measurements.GetDistanceLabels()[0]->m_secondPosition);
    EXPECT_GT(BlobAround(changed, size, distanceLabel, 12.0f).count, 0) << "the distance's label";

    // The label: its text, centred on its place, as wide as its texture at the size the tool
    // placed it with.
    const LabelManager::LabelTexture text = labels->GetCurrentLabel();
    ASSERT_GT(text.size.x, 0);
    const float labelWidth = float(text.size.x) * placed[0].scale * Placement().GetScale() /
                             Placement().GetNormalisedScale() / Placement().GetNormalisedScale() *
                             perUnit(labelAt);
    const Blob label = BlobAround(changed, size, pixel(labelAt), 0.75f * labelWidth + 3.0f);
    EXPECT_GT(label.count, 0) << "the label";
    EXPECT_LT(std::abs(label.centroid.x - pixel(labelAt).x), 0.1f * labelWidth + 1.5f);
    EXPECT_NEAR(label.high.x - label.low.x + 1.0f, labelWidth, 0.2f * labelWidth + 2.0f);

    // The skeleton's nodes: something drawn near each, whatever its size.
    for (size_t k = 0; k < nodes.size(); ++k)
        EXPECT_GT(BlobAround(changed, size, pixel(nodes[k]), 4.0f).count, 0) << "node " << k;

    // The cut: where the camera's ray crosses the volume only beyond the plane, the volume
    // that was drawn there is gone.
    const Qe::Camera& camera = *S().GetCore().GetCamera();
    const glm::mat4 clipToWorld =
        glm::inverse(camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix());
    const glm::vec3 eye = Placement().WorldToLocal(camera.GetPosition());
    int beyond = 0;
    int gone = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const glm::vec2 ndc = (glm::vec2(x, y) + 0.5f) / glm::vec2(size) * 2.0f - 1.0f;
            const glm::vec4 far = clipToWorld * glm::vec4(ndc, 1.0f, 1.0f);
            const glm::vec3 d =
                glm::normalize(Placement().WorldToLocal(glm::vec3(far) / far.w) - eye);
            // The ray's stretch inside the volume's box, and whether the plane keeps any of it.
            float t0 = 0.0f;
            float t1 = 1e9f;
            for (int a = 0; a < 3; ++a)
            {
                const float half = 0.5f * float(kSide);
                const float ta = (-half - eye[a]) / d[a];
                const float tb = (half - eye[a]) / d[a];
                t0 = std::max(t0, std::min(ta, tb));
                t1 = std::min(t1, std::max(ta, tb));
            }
            // A margin of a voxel on either side of the plane and of the box.
            if (t1 - t0 < 2.0f)
                continue;
            bool keeps = false;
            for (float t = t0; t <= t1; t += 0.25f)
                keeps = keeps || glm::dot(glm::vec3(cuts[0]), eye + t * d) + cuts[0].w > -1.0f;
            if (keeps)
                continue;
            ++beyond;
            gone += at(x, y);
        }
    ASSERT_GT(beyond, 100);
    EXPECT_GE(float(gone), 0.9f * float(beyond)) << gone << " of " << beyond;
}
} // namespace annotatejourney
