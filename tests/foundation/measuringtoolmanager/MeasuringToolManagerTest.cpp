#include "MeasuringTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "support/FileContents.h"
#include "support/PythonFixtures.h"

#include <cmath>
#include <cstring>

using namespace MeasuringTest;

namespace
{
glm::vec3 At(const std::vector<float>& values, size_t point)
{
    return {values[3 * point], values[3 * point + 1], values[3 * point + 2]};
}

std::vector<float> Lengths(const std::vector<glm::vec3>& points)
{
    std::vector<float> lengths(points.size(), 0.0f);
    for (size_t k = 1; k < points.size(); ++k)
        lengths[k] = glm::distance(points[k - 1], points[k]);
    return lengths;
}

class Measurements : public MeasuringFixture
{
};
} // namespace

TEST_F(Measurements, LengthsAndAnglesAgreeWithNumPyAndAreNeverNaN)
{
    const VeTest::PythonFixtures reference(
        (VE_TEST_SOURCE_DIR / "measurement_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<float> chains = Values<float>(reference.File("chains.f32"));
    const std::vector<double> lengths = Values<double>(reference.File("lengths.f64"));
    ASSERT_EQ(chains.size(), 40u * 6u * 3u);
    for (size_t c = 0; c < 40; ++c)
    {
        std::vector<glm::vec3> points;
        for (size_t k = 0; k < 6; ++k)
            points.push_back(At(chains, c * 6 + k));
        m_measuring->AddDistanceMeasurement(points, Lengths(points));
    }
    // Loading recomputes the lengths from the stored positions.
    const auto reopened = Reopened();
    for (const MeasuringToolManager* manager : {m_measuring.get(), reopened.get()})
    {
        const auto measured = manager->GetDistanceMeasurements();
        ASSERT_EQ(measured.size(), 40u);
        for (size_t c = 0; c < 40; ++c)
            for (size_t k = 0; k < 6; ++k)
                EXPECT_NEAR(measured[c][k].cumulativeLength, lengths[c * 6 + k],
                            1e-5 * std::max(1.0, lengths[c * 6 + k]))
                    << "chain " << c << " anchor " << k;
    }

    const std::vector<float> triples = Values<float>(reference.File("angles.f32"));
    const std::vector<double> angles = Values<double>(reference.File("angles.f64"));
    ASSERT_EQ(angles.size(), 200u);
    for (size_t n = 0; n < angles.size(); ++n)
    {
        const float angle = MeasuringToolManager::ComputeAngle(
            At(triples, 3 * n), At(triples, 3 * n + 1), At(triples, 3 * n + 2));
        ASSERT_FALSE(std::isnan(angle)) << "angle " << n;
        // Collinear legs (the first 50) are exactly 0 or 180 degrees in float64; float32
        // points put them within a few thousandths of a degree.
        const double tolerance = n < 50 ? 2e-3 : 1e-5 * std::max(1.0, angles[n]);
        EXPECT_NEAR(angle, angles[n], tolerance) << "angle " << n;
    }
    // Legs without length have no angle rather than NaN.
    EXPECT_EQ(MeasuringToolManager::ComputeAngle({1, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.0f);
    EXPECT_FLOAT_EQ(MeasuringToolManager::ComputeAngle({2, 0, 0}, {0, 0, 0}, {0, 3, 0}), 90.0f);
}

TEST_F(Measurements, TheStoreHoldsVoxelUnitsAndAReopenedProjectGetsThemBack)
{
    SetVoxelSize({2.0f, 1.0f, 0.5f});
    m_measuring->AddDistanceMeasurement({{2, 2, 2}, {4, 2, 2}, {4, 5, 6}}, {0, 2, 5});
    m_measuring->AddAngleMeasurement({1, 1, 0}, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 1);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 1);
    const auto anchor = Stored<AnnotationRecords::Anchor>("distanceMeasurements::1::3");
    EXPECT_EQ(anchor.position, glm::vec3(2, 5, 12));
    EXPECT_FLOAT_EQ(anchor.cumulativeLength, 7.0f);
    // The stored angle is the measurement's (45), not that of the voxel-unit points.
    const auto angle = Stored<AnnotationRecords::AngleAnchor>("angleMeasurements::1");
    EXPECT_EQ(angle.ref1, glm::vec3(0.5f, 1.0f, 0.0f));
    EXPECT_NEAR(angle.angle, 45.0f, 1e-4f);
    EXPECT_EQ(m_services->publishedLengths.size(), 1u);
    EXPECT_EQ(m_services->publishedAngles.back().size(), 1u);

    const auto reopened = Reopened();
    const auto distances = reopened->GetDistanceMeasurements();
    ASSERT_EQ(distances.size(), 1u);
    EXPECT_EQ(distances[0][2].position, glm::vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(distances[0][2].cumulativeLength, 7.0f);
    ASSERT_EQ(reopened->GetAngleMeasurements().size(), 1u);
    EXPECT_NEAR(reopened->GetAngleMeasurements()[0].angle, 45.0f, 1e-4f);
}

TEST_F(Measurements, LoadingClosesGapsDropsShortChainsAndKeepsLabelsPaired)
{
    // Measurement 1: anchors 1, 2 and 4 (a gap); 2: a single anchor; 3: two anchors with
    // a stored label position; 4 lies beyond the count.
    const auto put = [&](const std::string& name, AnnotationRecords::Anchor a)
    {
        std::string key;
        m_db.FormKey(name, key);
        WriteDBAnchor(m_db, key, a);
    };
    put("distanceMeasurements::1::1", {{0, 0, 0}, 0, 0});
    put("distanceMeasurements::1::2", {{3, 4, 0}, 0, 0});
    put("distanceMeasurements::1::4", {{3, 4, 12}, 0, 0});
    put("distanceMeasurements::2::1", {{9, 9, 9}, 0, 0});
    put("distanceMeasurements::3::1", {{1, 0, 0}, 0, 0});
    put("distanceMeasurements::3::2", {{2, 0, 0}, 0, 0});
    put("distanceMeasurements::4::1", {{7, 0, 0}, 0, 0});
    put("distanceMeasurements::4::2", {{8, 0, 0}, 0, 0});
    WriteDBVec3(m_db, "default::measurementsLabelPos::3", {5, 5, 5});
    // An older record within the count is converted, one beyond it goes.
    put("measurements::2::2", {{9, 9, 10}, 0, 0});
    put("measurements::7::1", {{1, 1, 1}, 0, 0});
    WriteDBInt(m_db, "numberOfMeasurements", 3);

    m_measuring->InjectDB(m_db);
    const auto distances = m_measuring->GetDistanceMeasurements();
    ASSERT_EQ(distances.size(), 3u);
    EXPECT_EQ(distances[0].size(), 3u);
    EXPECT_FLOAT_EQ(distances[0][2].cumulativeLength, 17.0f);
    EXPECT_EQ(distances[1][1].position, glm::vec3(9, 9, 10));
    EXPECT_EQ(distances[2][1].position, glm::vec3(2, 0, 0));
    EXPECT_FALSE(Has("measurements::7::1"));

    // One label per measurement, numbered with it; measurement 3's stored position stays
    // with it.
    const auto& labels = m_measuring->GetDistanceLabels();
    ASSERT_EQ(labels.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(labels[k]->index, int32_t(k + 1));
    EXPECT_EQ(labels[2]->m_secondPosition, glm::vec3(5, 5, 5));
    EXPECT_EQ(labels[0]->m_secondPosition, glm::vec3(3, 4, 12 - 0.012f));
    EXPECT_EQ(m_scene.GetGroup("DistanceMeasurementLabels").size(), 3u);

    // A chain that cannot be a measurement is dropped and the store renumbered.
    WriteDBInt(m_db, "numberOfMeasurements", 4);
    m_db.Delete("distanceMeasurements::1::2");
    m_db.Delete("distanceMeasurements::1::4");
    m_measuring->InjectDB(m_db);
    ASSERT_EQ(m_measuring->GetDistanceMeasurements().size(), 3u);
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 3);
    EXPECT_EQ(StoredVec3("measurementsLabelPos::2"), glm::vec3(5, 5, 5));
    EXPECT_FALSE(Has("distanceMeasurements::4::1"));
    EXPECT_EQ(Reopened()->GetDistanceMeasurements()[2][0].position, glm::vec3(7, 0, 0));
}

TEST_F(Measurements, OlderAngleRecordsAreConvertedAndOnlyCountedOnesLoaded)
{
    SetVoxelSize({2.0f, 2.0f, 2.0f});
    const AnnotationRecords::AngleAnchor old{{2, 0, 0}, {4, 0, 0}, {2, 2, 0}, 1.0f};
    WriteDBAngleAnchor(m_db, "default::angles::1", old);
    WriteDBAngleAnchor(m_db, "default::angles::2", old);
    WriteDBInt(m_db, "numberOfAngles", 1);
    m_measuring->InjectDB(m_db);
    ASSERT_EQ(m_measuring->GetAngleMeasurements().size(), 1u);
    EXPECT_EQ(m_measuring->GetAngleMeasurements()[0].ref1, glm::vec3(4, 0, 0));
    EXPECT_FLOAT_EQ(m_measuring->GetAngleMeasurements()[0].angle, 90.0f);
    EXPECT_FALSE(Has("angles::1"));
    EXPECT_EQ(Stored<AnnotationRecords::AngleAnchor>("angleMeasurements::2").position,
              glm::vec3(1, 0, 0));
    EXPECT_EQ(m_measuring->GetAngleLabels().size(), 1u);
}

TEST_F(Measurements, LabelsStayPairedThroughUndoDeleteAndSave)
{
    for (int i = 0; i < 3; ++i)
    {
        const float x = float(10 * i);
        m_measuring->AddDistanceMeasurement({{x, 0, 0}, {x + 1, 0, 0}}, {0, 1});
        m_measuring->AddDistanceMeasurementLabel({x + 0.5f, 0, 0});
    }
    // A second label for a measurement that has one is refused.
    m_measuring->AddDistanceMeasurementLabel({0, 0, 0});
    ASSERT_EQ(m_measuring->GetDistanceLabels().size(), 3u);
    EXPECT_EQ(StoredVec3("measurementsLabelPos::2"), glm::vec3(10.5f, 0, -0.012f));

    // Deleting measurement 2 through the hover takes its label; label 3 becomes 2 with
    // its stored position.
    const MeasurementHover* hover = m_measuring->FindHover({10.0f, 0, 0}, false);
    ASSERT_EQ(hover->kind, 1);
    EXPECT_EQ(hover->measurement, 1);
    m_measuring->DeleteHoveredMeasurement(false);
    EXPECT_EQ(m_measuring->GetHover(false).kind, 0);
    auto labels = m_measuring->GetDistanceLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1]->index, 2);
    EXPECT_EQ(labels[1]->m_secondPosition, glm::vec3(20.5f, 0, -0.012f));
    EXPECT_EQ(StoredVec3("measurementsLabelPos::2"), glm::vec3(20.5f, 0, -0.012f));
    EXPECT_FALSE(Has("measurementsLabelPos::3"));
    EXPECT_FALSE(Has("distanceMeasurements::3::1"));
    EXPECT_EQ(m_scene.GetGroup("DistanceMeasurementLabels").size(), 2u);

    // A measurement added without a label (during a session) keeps the others' labels
    // at an undo, and the reopened project pairs them as before.
    m_services->active = true;
    m_measuring->AddDistanceMeasurement({{30, 0, 0}, {31, 0, 0}}, {0, 1});
    m_measuring->AddDistanceMeasurementLabel({30.5f, 0, 0});
    m_services->active = false;
    EXPECT_EQ(m_measuring->GetDistanceLabels().size(), 2u);
    m_measuring->UndoLastDistanceMeasurement();
    EXPECT_EQ(m_measuring->GetDistanceLabels().size(), 2u);
    m_measuring->UndoLastDistanceMeasurement();
    ASSERT_EQ(m_measuring->GetDistanceLabels().size(), 1u);
    EXPECT_FALSE(Has("measurementsLabelPos::2"));
    m_measuring->SaveDistanceMeasurements();
    const auto reopened = Reopened();
    ASSERT_EQ(reopened->GetDistanceMeasurements().size(), 1u);
    EXPECT_EQ(reopened->GetDistanceLabels()[0]->m_secondPosition, glm::vec3(0.5f, 0, -0.012f));

    // Undoing with nothing left stores a count of 0 and changes nothing else.
    m_measuring->UndoLastDistanceMeasurement();
    m_measuring->UndoLastDistanceMeasurement();
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 0);
    EXPECT_TRUE(m_measuring->GetDistanceLabels().empty());
}

TEST_F(Measurements, AngleLabelsFollowDeletionAndMovesOfTheirHandles)
{
    m_services->transform = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    for (int i = 0; i < 12; ++i)
    {
        m_measuring->AddAngleMeasurement({float(i) + 1, 0, 0}, {float(i), 0, 0}, {float(i), 1, 0});
        m_measuring->AddAngleMeasurementLabel({float(i), 0.1f, 0});
    }
    // Undo removes exactly the twelfth record, not the first one's prefix.
    m_measuring->UndoLastAngleMeasurement();
    EXPECT_TRUE(Has("angleMeasurements::1"));
    EXPECT_FALSE(Has("angleMeasurements::12"));
    ASSERT_EQ(m_measuring->GetAngleLabels().size(), 11u);

    // A moved handle follows into project space; its release stores the position.
    auto label = m_measuring->GetAngleLabels()[3];
    label->SetFromMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(label->m_secondPosition, glm::vec3(2.0f, 4.0f, 6.0f));
    ConfigManager::SetBoolVariable("demoMode", true);
    label->onRelease();
    EXPECT_EQ(StoredVec3("angleMeasurementsLabelPos::4"), glm::vec3(2.0f, 4.0f, 6.0f));
    // Demo mode keeps edits out of the store, but they show and are shared.
    const size_t published = m_services->publishedAngles.size();
    m_measuring->AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(m_measuring->GetAngleMeasurements().size(), 12u);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 11);
    EXPECT_EQ(m_services->publishedAngles.size(), published + 1);
    ConfigManager::SetBoolVariable("demoMode", false);

    m_measuring->FindHover(glm::vec3(0.5f * 2.0f, 0.5f, 0.0f), true);
    EXPECT_EQ(m_measuring->GetHover(true).kind, 2);
    EXPECT_EQ(m_measuring->GetHover(true).point, 3);
    EXPECT_EQ(m_measuring->GetHover(true).measurement, 2);
    m_measuring->DeleteHoveredMeasurement(true);
    ASSERT_EQ(m_measuring->GetAngleMeasurements().size(), 11u);
    EXPECT_EQ(m_measuring->GetAngleMeasurements()[2].position, glm::vec3(3, 0, 0));
    EXPECT_EQ(m_measuring->GetAngleLabels()[2]->index, 3);
    EXPECT_EQ(StoredVec3("angleMeasurementsLabelPos::3"), glm::vec3(2.0f, 4.0f, 6.0f));
}

TEST_F(Measurements, TwoProjectsKeepTheirOwnLabelHandles)
{
    m_measuring->AddDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    m_measuring->AddDistanceMeasurementLabel({0.5f, 0, 0});
    VeTest::TempDir other;
    ProjectIO::DBAccessor otherDb = ProjectIO::DBAccessor::Open(other.Path() / "meta", true);
    {
        MeasuringToolManager second;
        second.InjectServices(m_services);
        second.InjectDB(otherDb);
        second.AddDistanceMeasurement({{0, 0, 0}, {2, 0, 0}}, {0, 2});
        second.AddDistanceMeasurementLabel({1, 0, 0});
        EXPECT_EQ(m_scene.GetGroup("DistanceMeasurementLabels").size(), 2u);
        second.ClearDistanceMeasurements();
        EXPECT_EQ(m_scene.GetGroup("DistanceMeasurementLabels").size(), 1u);
        second.AddDistanceMeasurement({{0, 0, 0}, {2, 0, 0}}, {0, 2});
        second.AddDistanceMeasurementLabel({1, 0, 0});
    }
    const auto group = m_scene.GetGroup("DistanceMeasurementLabels");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0], m_measuring->GetDistanceLabels()[0]);
}
