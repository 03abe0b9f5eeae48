// The measurement CSV and JSON files: their exact text, round trips through the store in
#include <json/json.h>
// the centred physical and the corner voxel frames, and damaged input.
#include "MeasuringTestSupport.h"

#include "support/LogCapture.h"

#include <fstream>

using namespace MeasuringTest;
using ProjectIO::CoordinateFrame;

namespace
{
class MeasuringFiles : public MeasuringFixture
{
protected:
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << text;
        return PathOf(name);
    }
    // A volume of 100 x 80 x 20 voxels of (0.5, 0.25, 2).
    static CoordinateFrame Frame(CoordinateFrame::Origin origin, CoordinateFrame::Units units)
    {
        CoordinateFrame frame(glm::vec3(0.5f, 0.25f, 2.0f), glm::vec3(100.0f, 80.0f, 20.0f));
        frame.SetOrigin(origin);
        frame.SetUnits(units);
        return frame;
    }
    void AddSamples()
    {
        SetVoxelSize({0.5f, 0.25f, 2.0f});
        m_measuring->AddDistanceMeasurement({{1, 2, 3}, {4, 5, 6}, {-7.5f, 0.25f, 8}}, {});
        m_measuring->AddDistanceMeasurement({{0, 0, 0}, {10, 0, 0}}, {});
        m_measuring->AddAngleMeasurement({1, 0, 0}, {0.5f, 0.5f, 2}, {0, 1, 4});
    }
    static void ExpectSamePositions(const std::vector<std::vector<AnnotationRecords::Anchor>>& a,
                                    const std::vector<std::vector<AnnotationRecords::Anchor>>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ(a[i].size(), b[i].size());
            for (size_t k = 0; k < a[i].size(); ++k)
            {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(a[i][k].position[c], b[i][k].position[c], 1e-4f) << i << "," << k;
                EXPECT_NEAR(a[i][k].cumulativeLength, b[i][k].cumulativeLength, 1e-4f);
            }
        }
    }
};
} // namespace

TEST_F(MeasuringFiles, TheCSVExportHoldsOneLineOfFixedNumbersPerMeasurement)
{
    m_measuring->AddDistanceMeasurement({{1, 2, 3}, {4, 5, 6}}, {});
    ASSERT_TRUE(m_measuring->DumpCSV(
        PathOf("m.csv"), Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits)));
    EXPECT_EQ(VeTest::ReadText(PathOf("m.csv")),
              "x1,y1,z1,...,xn,yn,zn\n"
              "1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,\n");
    // The same measurement in corner voxels: (p / s) + extent / 2.
    ASSERT_TRUE(m_measuring->DumpCSV(PathOf("v.csv"),
                                     Frame(CoordinateFrame::BottomLeft, CoordinateFrame::Voxels)));
    EXPECT_EQ(VeTest::ReadText(PathOf("v.csv")),
              "x1,y1,z1,...,xn,yn,zn\n"
              "52.000000,48.000000,11.500000,58.000000,60.000000,13.000000,\n");
    EXPECT_FALSE(
        m_measuring->DumpCSV(m_folder.Path() / "missing" / "m.csv",
                             Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits)));
}

TEST_F(MeasuringFiles, CSVAndJSONRoundTripsInEveryFrameGiveTheSamePositions)
{
    AddSamples();
    const auto original = m_measuring->GetDistanceMeasurements();
    const auto angles = m_measuring->GetAngleMeasurements();
    const std::pair<CoordinateFrame::Origin, CoordinateFrame::Units> frames[] = {
        {CoordinateFrame::Center, CoordinateFrame::PhysicalUnits},
        {CoordinateFrame::BottomLeft, CoordinateFrame::Voxels},
        {CoordinateFrame::Center, CoordinateFrame::Voxels},
        {CoordinateFrame::BottomLeft, CoordinateFrame::PhysicalUnits}};
    for (const auto& [origin, units] : frames)
    {
        SCOPED_TRACE(testing::Message() << "origin " << int(origin) << " units " << int(units));
        const CoordinateFrame frame = Frame(origin, units);
        ASSERT_TRUE(m_measuring->DumpCSV(PathOf("m.csv"), frame));
        m_measuring->ClearDistanceMeasurements();
        ASSERT_TRUE(m_measuring->IngestCSV(PathOf("m.csv"), frame));
        // The empty text after the last line feed is no measurement.
        ExpectSamePositions(m_measuring->GetDistanceMeasurements(), original);
        ExpectSamePositions(Reopened()->GetDistanceMeasurements(), original);

        // The JSON import writes the store; the project sees it at its next load.
        ASSERT_TRUE(m_measuring->DumpJSON(PathOf("m.json"), frame));
        m_measuring->ClearDistanceMeasurements();
        m_measuring->ClearAngleMeasurements();
        ASSERT_TRUE(m_measuring->IngestJSON(PathOf("m.json"), frame));
        EXPECT_TRUE(m_measuring->GetDistanceMeasurements().empty());
        m_measuring->InjectDB(m_db);
        ExpectSamePositions(m_measuring->GetDistanceMeasurements(), original);
        ASSERT_EQ(m_measuring->GetAngleMeasurements().size(), 1u);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m_measuring->GetAngleMeasurements()[0].ref2[c], angles[0].ref2[c], 1e-4f);
        EXPECT_NEAR(m_measuring->GetAngleMeasurements()[0].angle, angles[0].angle, 1e-3f);
    }
}

TEST_F(MeasuringFiles, TheJSONExportNamesLengthsAndAnglesInTheFrame)
{
    AddSamples();
    ASSERT_TRUE(m_measuring->DumpJSON(PathOf("m.json"),
                                      Frame(CoordinateFrame::Center, CoordinateFrame::Voxels)));
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::ifstream in(PathOf("m.json"));
    ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    ASSERT_EQ(root["measurements"].size(), 2u);
    // 10 physical units along x are 20 voxels.
    EXPECT_NEAR(root["measurements"][1]["length"].asDouble(), 20.0, 1e-5);
    EXPECT_NEAR(root["measurements"][1]["anchors"][1]["x"].asDouble(), 20.0, 1e-5);
    ASSERT_EQ(root["angles"].size(), 1u);
    EXPECT_TRUE(root["angles"][0].isMember("ref1"));
    EXPECT_NEAR(root["angles"][0]["position"]["z"].asDouble(), 1.0, 1e-6);

    // The styled form, byte for byte.
    m_measuring->ClearDistanceMeasurements();
    m_measuring->ClearAngleMeasurements();
    m_measuring->AddDistanceMeasurement({{1, 2, 3}, {4, 6, 3}}, {});
    ASSERT_TRUE(m_measuring->DumpJSON(
        PathOf("m.json"), Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits)));
    EXPECT_EQ(VeTest::ReadText(PathOf("m.json")), R"({
   "angles" : [],
   "measurements" : [
      {
         "anchors" : [
            {
               "x" : 1.0,
               "y" : 2.0,
               "z" : 3.0
            },
            {
               "x" : 4.0,
               "y" : 6.0,
               "z" : 3.0
            }
         ],
         "length" : 5.0
      }
   ]
}
)");
}

TEST_F(MeasuringFiles, DamagedFilesKeepWhatCanBeReadAndSayWhy)
{
    SetVoxelSize({0.5f, 0.25f, 2.0f});
    const CoordinateFrame frame = Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
    m_measuring->AddDistanceMeasurement({{9, 9, 9}, {8, 8, 8}}, {});
    VeTest::LogCapture log;
    // Each row: the file, the measurements kept (anchor counts), a word of the reason.
    struct Case
    {
        const char* text;
        std::vector<size_t> anchors;
        const char* reason;
    };
    // The first line is a header unless it reads as numbers; every other line that holds
    // anything is a measurement, a single point included, and an empty line is none; a
    // line with a field that is not a number is left out. A file that gives no point at
    // all, or whose header names the columns of another kind of table, is refused and
    // keeps what was stored (no row of anchors).
    const Case cases[] = {
        {"", {}, nullptr},
        {"x1,y1,z1", {}, nullptr},
        {"header\n", {}, nullptr},
        {"x1,y1,z1,...,xn,yn,zn\n\n\r\n", {}, nullptr},
        {"header\n1,2,3,4,5,6,7\r\n\n", {2}, "incomplete"},
        {"header\n1,2,3,a,5,6\n1,2,3,4,5,6,7,8,9,\n", {3}, "not a number"},
        {"header\n1,2,3\n1e39,0,0,1,1,1\n", {1}, "Line 3 of"},
        {"header\n 1 , 2 , 3 , 4 , 5 , 6 \n", {2}, nullptr},
        {"h\n1,2,3\n\n4,5,6\n", {1, 1}, nullptr},
        {"\n\n1,2,3\n  \n\n4,5,6,7,8,9", {1, 2}, nullptr},
        {"X1, Y1 ,z1,x2\n1,2,3\n", {1}, nullptr},
        // Tables of other kinds: a multivariate table, a list of points, a statistics sheet.
        {"a,b,c\n1,2,3\n4,5,6\n", {}, "no measurement file"},
        {"x,y,z\n1,2,3\n", {}, "no measurement file"},
        {"ID,Voxels,Volume\n1,2,3\n", {}, "no measurement file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.Clear();
        const size_t before = m_measuring->GetDistanceMeasurements().size();
        const bool imported = !c.anchors.empty();
        ASSERT_EQ(m_measuring->IngestCSV(Write("in.csv", c.text), frame), imported);
        const auto kept = m_measuring->GetDistanceMeasurements();
        if (!imported)
        {
            EXPECT_EQ(kept.size(), before);
            EXPECT_TRUE(log.Contains("the stored measurements are kept")) << log.Text();
            if (c.reason)
            {
                EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
            }
            continue;
        }
        ASSERT_EQ(kept.size(), c.anchors.size());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].size(), c.anchors[i]);
        EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), int32_t(c.anchors.size()));
        if (c.reason)
        {
            EXPECT_NE(log.Text().find(c.reason), std::string::npos) << log.Text();
        }
    }
    // The documented example: two anchors; the empty text after the final line feed is no
    // measurement.
    ASSERT_TRUE(m_measuring->IngestCSV(
        Write("in.csv", "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,5.000000,"
                        "6.000000,\n"),
        frame));
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 1);
    ASSERT_EQ(m_measuring->GetDistanceMeasurements().size(), 1u);
    EXPECT_NEAR(m_measuring->GetDistanceMeasurements()[0][1].segmentLength, 5.196f, 1e-3f);
    EXPECT_TRUE(Has("distanceMeasurements::1::2"));
    EXPECT_FALSE(Has("distanceMeasurements::2::1"));

    const size_t kept = m_measuring->GetDistanceMeasurements().size();
    log.Clear();
    EXPECT_FALSE(m_measuring->IngestCSV(PathOf("absent.csv"), frame));
    EXPECT_EQ(m_measuring->GetDistanceMeasurements().size(), kept);
    EXPECT_TRUE(log.Contains("W: Path provided to MeasuringToolManager::IngestCSV could not be "
                             "used to open file."))
        << log.Text();

    // JSON: what does not parse changes nothing; entries of the wrong shape are skipped.
    m_measuring->AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    m_measuring->SaveDistanceMeasurements();
    EXPECT_FALSE(m_measuring->IngestJSON(Write("bad.json", "{\"measurements\": [1,"), frame));
    EXPECT_NE(log.Text().find("Error parsing json file"), std::string::npos);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 1);
    EXPECT_FALSE(m_measuring->IngestJSON(Write("list.json", "[1, 2]"), frame));
    ASSERT_TRUE(m_measuring->IngestJSON(
        Write("shapes.json",
              "// exported by hand\n"
              "{\"measurements\": [{\"anchors\": []}, 3, {\"anchors\": [{\"x\": \"a\"}, {}]},"
              " {\"anchors\": [{\"x\": 1}, {\"y\": 2, \"z\": true}]},"
              " {\"anchors\": [{\"x\": 2}, {\"y\": 4}]}],"
              " \"angles\": [{\"position\": [1]}, null, {\"ref1\": {\"x\": 1}, \"ref2\": {\"y\": "
              "1}}]}"),
        frame));
    // Five elements, five numbers; only the fifth has anchors that load.
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 5);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 1);
    EXPECT_TRUE(Has("distanceMeasurements::5::2"));
    EXPECT_FALSE(Has("distanceMeasurements::4::1"));
    m_measuring->InjectDB(m_db);
    ASSERT_EQ(m_measuring->GetDistanceMeasurements().size(), 1u);
    EXPECT_NEAR(m_measuring->GetDistanceMeasurements()[0][1].position.y, 4.0f, 1e-5f);
    ASSERT_EQ(m_measuring->GetAngleMeasurements().size(), 1u);
    EXPECT_FLOAT_EQ(m_measuring->GetAngleMeasurements()[0].angle, 90.0f);
}

TEST_F(MeasuringFiles, JSONElementsWithoutAnchorsKeepTheirNumbers)
{
    ASSERT_TRUE(m_measuring->IngestJSON(Write("one.json", R"({"measurements": [{"anchors": []}]})"),
                                        Frame(CoordinateFrame::Center, CoordinateFrame::Voxels)));
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 1);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 0);
    EXPECT_FALSE(Has("distanceMeasurements::1::1"));
    // A single anchor is a measurement of its own number; the next keeps number 2.
    ASSERT_TRUE(
        m_measuring->IngestJSON(Write("two.json", R"({"measurements": [{"anchors": [{"x": 1}]},
            {"anchors": [{"x": 1}, {"x": 3}]}]})"),
                                Frame(CoordinateFrame::Center, CoordinateFrame::Voxels)));
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 2);
    EXPECT_TRUE(Has("distanceMeasurements::1::1"));
    EXPECT_TRUE(Has("distanceMeasurements::2::2"));
}

TEST_F(MeasuringFiles, TheProjectLevelOperationsWorkOnTheStoreAlone)
{
    AddSamples();
    const CoordinateFrame frame = Frame(CoordinateFrame::BottomLeft, CoordinateFrame::Voxels);
    ASSERT_TRUE(MeasuringToolManager::ExportMeasurementJSON(m_db, PathOf("p.json"), frame));
    ASSERT_TRUE(MeasuringToolManager::ExportMeasurementCSV(m_db, PathOf("p.csv"), frame));
    m_measuring->ClearDistanceMeasurements();
    m_measuring->ClearAngleMeasurements();
    ASSERT_TRUE(MeasuringToolManager::ImportMeasurementCSV(m_db, PathOf("p.csv"), frame));
    // Two lines; the empty text after the last line feed is none.
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 2);
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 0);
    ASSERT_TRUE(MeasuringToolManager::ImportMeasurementJSON(m_db, PathOf("p.json"), frame));
    EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 1);
    EXPECT_EQ(Reopened()->GetDistanceMeasurements().size(), 2u);
    // A store-only manager makes no label handles.
    EXPECT_TRUE(m_scene.GetGroup("DistanceMeasurementLabels").empty());
}

TEST_F(MeasuringFiles, FilesThatGiveNothingKeepTheStoredMeasurementsAndFail)
{
    AddSamples();
    const CoordinateFrame frame = Frame(CoordinateFrame::Center, CoordinateFrame::Voxels);
    VeTest::LogCapture log;
    for (const char* json : {"", "{}", "{\"measurements\": [], \"angles\": []}",
                             "{\"countingPoints\": [{\"color\": \"Red\", \"x\": 1}]}"})
    {
        SCOPED_TRACE(json);
        log.Clear();
        EXPECT_FALSE(m_measuring->IngestJSON(Write("nothing.json", json), frame));
        EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 2);
        EXPECT_EQ(Stored<int32_t>("numberOfAngles"), 1);
        EXPECT_EQ(Reopened()->GetDistanceMeasurements().size(), 2u);
    }
    EXPECT_TRUE(log.Contains("the stored measurements are kept")) << log.Text();
    for (const char* csv : {"", "x1,y1,z1,...,xn,yn,zn\n", "color,x,y,z\nRed,1,2,3\n"})
    {
        SCOPED_TRACE(csv);
        EXPECT_FALSE(m_measuring->IngestCSV(Write("nothing.csv", csv), frame));
        EXPECT_EQ(m_measuring->GetDistanceMeasurements().size(), 2u);
        EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 2);
    }
}

TEST_F(MeasuringFiles, AnExportedCSVImportsAndExportsAgainAsTheSameFile)
{
    SetVoxelSize({0.5f, 0.25f, 2.0f});
    const CoordinateFrame frame = Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
    // A single point keeps its own number between two chains; an empty measurement has no
    // line to come back from.
    m_measuring->AddDistanceMeasurement({{1, 2, 3}, {4, 5, 6}}, {});
    m_measuring->AddDistanceMeasurement({{7, 8, 9}}, {});
    m_measuring->AddDistanceMeasurement({}, {});
    m_measuring->AddDistanceMeasurement({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {});
    ASSERT_TRUE(m_measuring->DumpCSV(PathOf("first.csv"), frame));
    const std::string first = VeTest::ReadText(PathOf("first.csv"));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_measuring->IngestCSV(PathOf("first.csv"), frame));
        EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 3);
        EXPECT_TRUE(Has("distanceMeasurements::2::1"));
        EXPECT_FALSE(Has("distanceMeasurements::2::2"));
        EXPECT_TRUE(Has("distanceMeasurements::3::3"));
        ASSERT_TRUE(m_measuring->DumpCSV(PathOf("again.csv"), frame));
        EXPECT_EQ(VeTest::ReadText(PathOf("again.csv")), first);
    }
}

TEST_F(MeasuringFiles, ACSVFileWithoutAHeaderKeepsItsFirstMeasurement)
{
    SetVoxelSize({0.5f, 0.25f, 2.0f});
    const CoordinateFrame frame = Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
    ASSERT_TRUE(
        m_measuring->IngestCSV(Write("bare.csv", "1,2,3,4,5,6\n0,0,0,1,0,0,2,0,0\n"), frame));
    const auto kept = m_measuring->GetDistanceMeasurements();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].size(), 2u);
    EXPECT_EQ(kept[1].size(), 3u);
    EXPECT_NEAR(kept[0][1].cumulativeLength,
                glm::distance(kept[0][0].position, kept[0][1].position), 1e-5f);
}

// Plain JSON takes a faster reader than JSON with comments; both must keep the same
// measurements of every document, the second or later of two equal keys counting.
TEST_F(MeasuringFiles, PlainAndCommentedJSONGiveTheSameMeasurements)
{
    SetVoxelSize({0.5f, 0.25f, 2.0f});
    const CoordinateFrame frame = Frame(CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
    const char* const documents[] = {
        R"({"measurements": [{"anchors": [{"x": 1, "y": 2, "z": 3}, {"x": -4.5e0}]}]})",
        R"({"measurements": [{"anchors": [{"x": 1, "x": 7}, {"y": "a", "y": 2}]}]})",
        R"({"measurements": [{"anchors": [{"x": 1}]}], "measurements": [{"anchors": [{"z": 9}]}]})",
        R"({"measurements": [{"anchors": null}, {"anchors": [null]}, {"note": {"deep": [1, [2]]},
            "anchors": [{"x": 18446744073709551615, "w": false}]}, {"anchors": {"x": 1}}]})",
        R"({"measurements": [{"anchors": [{"x": 1e39}]}, {"anchors": [{"x": true}]},
            {"anchors": [{"x": 3}, {"y": 4}]}]})",
        R"({"angles": [{"position": {"x": 1}, "ref1": {"x": 2}, "ref2": {"y": 1}},
            {"position": [1]}, {"ref1": {"x": 1}, "ref1": {"z": 1}, "ref2": {"y": 1}}]})",
        R"({"measurements": [{"anchors": [{"x": 5}]}]} trailing)",
        R"({"measurements": [{"anchors": [{"x": 123456789012345678901234567890}]}]})",
    };
    for (const char* document : documents)
    {
        SCOPED_TRACE(document);
        std::vector<std::vector<AnnotationRecords::Anchor>> distances[2];
        std::vector<AnnotationRecords::AngleAnchor> angles[2];
        int32_t counts[2][2] = {};
        bool imported[2] = {};
        for (int commented = 0; commented < 2; ++commented)
        {
            m_measuring->AddDistanceMeasurement({{9, 9, 9}, {8, 8, 8}}, {});
            m_measuring->SaveDistanceMeasurements();
            const std::string text = std::string(commented ? "/* by hand */\n" : "") + document;
            imported[commented] = m_measuring->IngestJSON(Write("both.json", text), frame);
            counts[commented][0] = Stored<int32_t>("numberOfMeasurements");
            counts[commented][1] = Stored<int32_t>("numberOfAngles");
            const auto reopened = Reopened();
            distances[commented] = reopened->GetDistanceMeasurements();
            angles[commented] = reopened->GetAngleMeasurements();
        }
        EXPECT_EQ(imported[0], imported[1]);
        EXPECT_EQ(counts[0][0], counts[1][0]);
        EXPECT_EQ(counts[0][1], counts[1][1]);
        ExpectSamePositions(distances[0], distances[1]);
        ASSERT_EQ(angles[0].size(), angles[1].size());
        for (size_t i = 0; i < angles[0].size(); ++i)
            EXPECT_EQ(angles[0][i].angle, angles[1][i].angle);
    }
    // The equal keys: the later value is the one kept.
    ASSERT_TRUE(m_measuring->IngestJSON(Write("twice.json", documents[1]), frame));
    const auto twice = Reopened()->GetDistanceMeasurements();
    ASSERT_TRUE(m_measuring->IngestJSON(
        Write("once.json", R"({"measurements": [{"anchors": [{"x": 7}, {"y": 2}]}]})"), frame));
    ExpectSamePositions(twice, Reopened()->GetDistanceMeasurements());
    ASSERT_EQ(twice.size(), 1u);
    ASSERT_EQ(twice[0].size(), 2u);
}
