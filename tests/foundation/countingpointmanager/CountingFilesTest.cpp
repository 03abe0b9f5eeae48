// Counting files: the CSV and JSON exports with their statistics, the CSV, JSON and marker
// imports, and what bad lines and documents do to the store (nothing half-written).
#include "CountingTestSupport.h"

#include "foundation/countingpointmanager/detail/CountingFileFormats.h"
#include "foundation/countingpointmanager/detail/CountingStore.h"

#include "projectfileio/DBHelpers.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <fstream>
#include <json/json.h>
#include <sstream>

using namespace CountingTest;

namespace
{
class CountingFiles : public CountingFixture
{
protected:
    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::filesystem::path& path) { return VeTest::ReadText(path); }
    // What the store holds under countingPoints::, as (id, colour, stored position).
    std::vector<AnnotationRecords::ColorPoint> Stored() const
    {
        std::vector<AnnotationRecords::ColorPoint> points;
        for (const auto& [key, p] :
             m_db.GetDirectoryValues<AnnotationRecords::ColorPoint>("default::countingPoints::"))
            points.push_back(p);
        return points;
    }
    void StoreASession()
    {
        ProofSession s;
        s.regionsProofed = 3;
        s.totalRegions = 27;
        s.proofreadTime = 12.5f;
        s.sampleMean = 4.0f;
        s.marginOfError = 0.5f;
        s.originalCount = 100;
        s.finalCount = 103;
        s.predictedCount = 108.0f;
        ASSERT_TRUE(WriteDBProofSession(m_db, "default::proofSession", s));
    }

    void SetUp() override
    {
        CountingFixture::SetUp();
        m_frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
    }

    // Voxels of 2 x 2 x 4, a volume of 100 x 60 x 20 voxels; files in centred voxels.
    ProjectIO::CoordinateFrame m_frame{glm::vec3(2.0f, 2.0f, 4.0f),
                                       glm::vec3(100.0f, 60.0f, 20.0f)};
};
} // namespace

TEST_F(CountingFiles, CSVExportsStartWithTheHeaderOrTheStatisticsAndComeBack)
{
    ASSERT_TRUE(WriteDBVec3(m_db, "voxelSize", glm::vec3(2.0f, 2.0f, 4.0f)));
    m_counting.InjectDB(m_db);
    m_frame.SetUnits(ProjectIO::CoordinateFrame::PhysicalUnits);
    m_counting.InsertPoint({2.0f, -4.0f, 8.0f}, 3);
    m_counting.InsertPoint({0.5f, 0.25f, -1.0f}, 7);
    const std::filesystem::path csv = m_folder.Path() / "counts.csv";
    ASSERT_TRUE(m_counting.DumpCSV(csv, m_frame));
    EXPECT_EQ(Read(csv), "color,x,y,z\nGreen,2.000000,-4.000000,8.000000\n"
                         "Eraser,0.500000,0.250000,-1.000000\n");

    StoreASession();
    ASSERT_TRUE(m_counting.DumpCSV(csv, m_frame));
    const std::string text = Read(csv);
    EXPECT_EQ(text.substr(0, 36), "/###\n# Proofreading Statistics\n# 3 o");
    EXPECT_NE(text.find("# Sampling Error: 1.000000\n"), std::string::npos);
    EXPECT_NE(
        text.find("# 108.000000 +/- 13.500000 points predicted at a 95 percent confidence level\n"),
        std::string::npos);
    EXPECT_NE(text.find("###\ncolor,x,y,z\nGreen,"), std::string::npos);

    // Back into the store: positions as stored before.
    ASSERT_TRUE(m_counting.IngestCSV(csv, m_frame));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].position, glm::vec3(1.0f, -2.0f, 2.0f));
    EXPECT_EQ(stored[0].color, 3);
    EXPECT_EQ(stored[1].color, 7);
    EXPECT_EQ(Raw("default::proofSession"), "<absent>");
    EXPECT_EQ(Raw("default::countUniqueID"), Bytes().Int(2).Get());
    EXPECT_EQ(m_counting.GetTotalCount(), 2);
    EXPECT_EQ(m_counting.GetCountMap().at(3), 1);
}

TEST_F(CountingFiles, CSVLinesThatCannotBeReadAreLeftOutAndTheRestIsStored)
{
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 1);
    const std::string text = "color,x,y,z\n"
                             "Green,1,2,3\r\n"
                             "3,4,5,6\n"
                             "3abc,1,1,1\n"
                             "#a comment\n"
                             "Red,,1,2\n"          // an empty field: three fields
                             "Red,1,2,3,4\n"       // five fields
                             "Red,x,2,3\n"         // not a number
                             "Red,1,2,nan\n"       // not finite
                             "red,1,2,3\n"         // not a name
                             "12,1,2,3\n"          // outside the palette: kept
                             "99999999999,1,2,3\n" // not an int
                             "Blue,51,0,0\n"       // outside the volume
                             "Blue, -50,+29.5,1e1\n"
                             "Violet,1.5junk,2,3\n\n\n";
    VeTest::LogCapture log;
    ASSERT_TRUE(m_counting.IngestCSV(Write("bad.csv", text), m_frame));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 6u);
    const int colors[] = {3, 3, 3, 12, 5, 6};
    for (size_t i = 0; i < stored.size(); ++i)
    {
        EXPECT_EQ(stored[i].color, colors[i]) << i;
        EXPECT_EQ(stored[i].uniqueID, int(i));
    }
    EXPECT_EQ(stored[4].position, glm::vec3(-50.0f, 29.5f, 10.0f));
    EXPECT_EQ(stored[5].position, glm::vec3(1.5f, 2.0f, 3.0f));
    EXPECT_TRUE(log.Contains(
        "Line 8 of the counting CSV file was left out: a coordinate is not a finite number"))
        << log.Text();
    EXPECT_TRUE(log.Contains(
        "Line 13 of the counting CSV file was left out: the point lies outside the volume"));
    // The live manager keeps its points until it loads again, but a new point does not
    // take an imported point's record.
    m_counting.InsertPoint({1.0f, 1.0f, 1.0f}, 0);
    EXPECT_EQ(Stored().size(), 7u);
    EXPECT_FALSE(m_counting.IngestCSV(m_folder.Path() / "missing.csv", m_frame));
    EXPECT_EQ(Stored().size(), 7u);
}

TEST_F(CountingFiles, StoredColoursOutsideThePaletteLoadAndExportAsError)
{
    // Colours 12 and 8 ("Unknown") come back from a CSV import and load from the store
    // (positions in the frame's voxels, as the store holds them).
    ASSERT_TRUE(WriteDBVec3(m_db, "voxelSize", glm::vec3(2.0f, 2.0f, 4.0f)));
    ASSERT_TRUE(m_counting.IngestCSV(
        Write("odd.csv", "color,x,y,z\n12,1,2,3\n8,4,5,6\nRed,0,0,0\n"), m_frame));
    CountingPointManager loaded;
    loaded.InjectDB(m_db);
    ASSERT_EQ(loaded.GetTotalCount(), 3);
    EXPECT_EQ(loaded.GetCountMap().at(12), 1);

    const std::filesystem::path csv = m_folder.Path() / "odd-out.csv";
    ASSERT_TRUE(loaded.DumpCSV(csv, m_frame));
    EXPECT_EQ(Read(csv), "color,x,y,z\nError,1.000000,2.000000,3.000000\n"
                         "Error,4.000000,5.000000,6.000000\nRed,0.000000,0.000000,0.000000\n");

    const std::filesystem::path json = m_folder.Path() / "odd-out.json";
    ASSERT_TRUE(loaded.DumpJSON(json, m_frame));
    Json::Value root;
    std::istringstream in(Read(json));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
    const Json::Value& points = root["countingPoints"];
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0]["color"].asString(), "Error");
    EXPECT_EQ(points[1]["color"].asString(), "Error");
    EXPECT_EQ(points[2]["color"].asString(), "Red");
    // Colours 0-6, then 8 and 12, each under its name.
    const Json::Value& list = root["countingList"];
    ASSERT_EQ(list.size(), 9u);
    for (const Json::ArrayIndex i : {7u, 8u})
    {
        EXPECT_EQ(list[i]["color"].asString(), "Error") << i;
        EXPECT_EQ(list[i]["count"].asInt(), 1) << i;
    }
}

TEST_F(CountingFiles, JSONExportsAreJSONAfterTheirCommentAndComeBack)
{
    // In the frame's voxels: the stored positions.
    m_counting.InsertPoint({2.0f, 4.0f, -8.0f}, 2);
    const std::filesystem::path json = m_folder.Path() / "counts.json";
    ASSERT_TRUE(m_counting.DumpJSON(json, m_frame));
    std::string text = Read(json);
    EXPECT_EQ(text.substr(0, 2), "{\n");
    EXPECT_NE(text.find("\"color\" : \"Yellow\""), std::string::npos) << text;
    StoreASession();
    ASSERT_TRUE(m_counting.DumpJSON(json, m_frame));
    text = Read(json);
    EXPECT_EQ(text.substr(0, 29), "/**\n* Proofreading Statistics");
    EXPECT_NE(text.find("* Proofread Time (s): 12.500000\n**/\n{"), std::string::npos);
    EXPECT_FALSE(m_counting.DumpJSON(m_folder.Path() / "no" / "such" / "folder.json", m_frame));

    ASSERT_TRUE(m_counting.IngestJSON(json, m_frame));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].position, glm::vec3(1.0f, 2.0f, -2.0f)); // in the frame's voxels
    EXPECT_EQ(stored[0].color, 2);

    // No points: the list is null, the counts list the seven colours.
    m_counting.EraseAllPoints();
    ASSERT_TRUE(m_counting.DumpJSON(json, m_frame));
    text = Read(json);
    EXPECT_NE(text.find("\"countingPoints\" : null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Violet\""), std::string::npos);
}

TEST_F(CountingFiles, JSONOfTheWrongShapeChangesNothingAndBadEntriesAreLeftOut)
{
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 1);
    const std::string before = Raw("default::countingPoints::0");
    VeTest::LogCapture log;
    for (const char* document :
         {"{\"countingPoints\": [", "[1, 2]", "3", "null", "{\"countingPoints\": {\"color\": 1}}"})
    {
        EXPECT_FALSE(m_counting.IngestJSON(Write("wrong.json", document), m_frame)) << document;
        EXPECT_EQ(Raw("default::countingPoints::0"), before) << document;
    }
    EXPECT_TRUE(log.Contains("Error parsing json file")) << log.Text();

    const std::string entries = R"(/* a comment */ {"countingPoints": [
        {"color": "Green", "x": 1, "y": 2, "z": 3},
        {"color": 4, "x": 1.5, "y": 2, "z": 3},
        7,
        {"color": "Green", "x": "1", "y": 2, "z": 3},
        {"color": "Mauve", "x": 1, "y": 2, "z": 3},
        {"color": -1, "x": 1, "y": 2, "z": 3},
        {"color": "Red", "x": 1e300, "y": 2, "z": 3},
        {"color": "Red", "x": 1, "y": 2, "z": 300},
        {"color": "6", "x": 0, "y": 0}
    ]})";
    ASSERT_TRUE(m_counting.IngestJSON(Write("entries.json", entries), m_frame));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].color, 4);
    EXPECT_EQ(stored[1].position, glm::vec3(1.5f, 2.0f, 3.0f));

    // A document without points fails and keeps the stored points.
    EXPECT_FALSE(m_counting.IngestJSON(Write("none.json", "{\"countingList\": []}"), m_frame));
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(CountingFiles, MarkerFilesAreRedPointsAboutTheVolumeCentre)
{
    const std::string markers = "##x,y,z,radius,shape,name,comment\n"
                                "10,20,5,0,1,,\n"
                                "1,2\n"
                                "#,1,2,3\n"
                                "60,40,10,2\n"
                                "500,0,0,1\n";
    ASSERT_TRUE(m_counting.IngestCSVFromVaa3D(Write("cells.marker", markers),
                                              glm::vec3(100.0f, 60.0f, 20.0f)));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].position, glm::vec3(-40.0f, 10.0f, -5.0f));
    EXPECT_EQ(stored[1].position, glm::vec3(10.0f, -10.0f, 0.0f));
    EXPECT_EQ(stored[1].uniqueID, 1);
    EXPECT_EQ(stored[0].color, 0);
    EXPECT_FALSE(m_counting.IngestCSVFromVaa3D(m_folder.Path() / "none.marker", glm::vec3(1.0f)));
}

TEST_F(CountingFiles, AFileReadInPiecesIsTheFileReadInOneGo)
{
    // Lines of every kind, with line breaks of every kind, cut into pieces of a few bytes.
    std::string text = "color,x,y,z\r\n";
    const char* lines[] = {"Green,1,2,3", "#comment",       "Red,x,1,1",   "4,-5.5,0,1e1",      "",
                           "Blue,,1,2",   "Violet,1,2,3,4", "Cyan,99,0,0", "Orange,0.25,0.5,-1"};
    for (int i = 0; i < 300; ++i)
        text += std::string(lines[i % 9]) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r\r\n\n");
    VeTest::LogCapture log;
    const CountingDetail::ReadPoints whole =
        CountingDetail::ReadCountingCSV(text, m_frame, text.size() + 1);
    for (const size_t piece : {size_t(7), size_t(64), size_t(1000)})
    {
        const CountingDetail::ReadPoints pieces =
            CountingDetail::ReadCountingCSV(text, m_frame, piece);
        ASSERT_EQ(pieces.points.size(), whole.points.size()) << piece;
        for (size_t i = 0; i < whole.points.size(); ++i)
        {
            EXPECT_EQ(pieces.points[i].position, whole.points[i].position) << piece << " " << i;
            EXPECT_EQ(pieces.points[i].color, whole.points[i].color) << piece << " " << i;
            EXPECT_EQ(pieces.points[i].uniqueID, int(i)) << piece;
        }
        EXPECT_EQ(pieces.skipped, whole.skipped) << piece;
        EXPECT_EQ(pieces.firstSkipped, whole.firstSkipped) << piece;
    }
    EXPECT_EQ(whole.points.size(), 100u);
    EXPECT_EQ(whole.firstSkipped.front().first, 4u) << "the line numbers of the file";
}

TEST_F(CountingFiles, ImportedPointsGoInTheOrderOfTheirKeysEachUnderItsOwnIdentifier)
{
    for (const int count : {0, 1, 2, 9, 10, 11, 99, 100, 101, 1234, 100001})
    {
        std::vector<std::string> keys;
        for (int id = 0; id < count; ++id)
            keys.push_back(std::to_string(id));
        std::sort(keys.begin(), keys.end());
        const std::vector<int32_t> order = CountingDetail::DecimalKeyOrder(count);
        ASSERT_EQ(order.size(), keys.size()) << count;
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(std::to_string(order[i]), keys[i]) << count << " " << i;
    }

    // Each point is stored under its own identifier, whatever order the records went in.
    std::string text = "color,x,y,z\n";
    for (int i = 0; i < 1234; ++i)
        text += std::to_string(i % 7) + "," + std::to_string(i % 50 - 25) + ",1,-" +
                std::to_string(i % 10) + "\n";
    ASSERT_TRUE(m_counting.IngestCSV(Write("many.csv", text), m_frame));
    const std::vector<AnnotationRecords::ColorPoint> stored = Stored();
    ASSERT_EQ(stored.size(), 1234u);
    std::vector<bool> seen(stored.size(), false);
    for (const AnnotationRecords::ColorPoint& p : stored)
    {
        ASSERT_GE(p.uniqueID, 0);
        ASSERT_LT(p.uniqueID, 1234);
        seen[size_t(p.uniqueID)] = true;
        EXPECT_EQ(p.color, p.uniqueID % 7) << p.uniqueID;
        EXPECT_EQ(p.position, glm::vec3(float(p.uniqueID % 50 - 25), 1.0f, -float(p.uniqueID % 10)))
            << p.uniqueID;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1234);
    EXPECT_EQ(ReadDBInt(m_db, "countUniqueID", 0), 1234);
}

TEST_F(CountingFiles, FilesThatGiveNoPointFailAndKeepTheStoredPoints)
{
    m_counting.InsertPoint({1.0f, 2.0f, 3.0f}, 2);
    m_counting.InsertPoint({-1.0f, 0.0f, 0.0f}, 4);
    const std::string before = Raw("default::countingPoints::1");
    VeTest::LogCapture log;
    // Each row: an importer and a file it reads nothing from.
    struct Case
    {
        const char* name;
        const char* text;
        int importer; // 0 CSV, 1 JSON, 2 markers
    };
    const Case cases[] = {
        {"empty.csv", "", 0},
        {"header.csv", "color,x,y,z\n", 0},
        {"stats.csv", "/###\n# Proofreading Statistics\n###\ncolor,x,y,z\n", 0},
        {"wrong.csv", "x1,y1,z1,...,xn,yn,zn\n1,2,3,4,5,6\n", 0},
        {"empty.json", "", 1},
        {"object.json", "{}", 1},
        {"nulls.json", "{\"countingList\": null, \"countingPoints\": null}", 1},
        {"other.json", "{\"measurements\": [{\"anchors\": []}]}", 1},
        {"bad.json", "{\"countingPoints\": [{\"color\": \"Mauve\", \"x\": 1}]}", 1},
        {"empty.marker", "", 2},
        {"header.marker", "##x,y,z,radius,shape,name,comment\n", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        const std::filesystem::path path = Write(c.name, c.text);
        const bool imported = c.importer == 0 ? m_counting.IngestCSV(path, m_frame)
                              : c.importer == 1
                                  ? m_counting.IngestJSON(path, m_frame)
                                  : m_counting.IngestCSVFromVaa3D(path, glm::vec3(10.0f));
        EXPECT_FALSE(imported);
        EXPECT_EQ(Stored().size(), 2u);
        EXPECT_EQ(Raw("default::countingPoints::1"), before);
        // An empty JSON file does not parse; the others parse and give no point.
        EXPECT_TRUE(log.Contains("the stored points are kept") ||
                    log.Contains("Error parsing json file"))
            << log.Text();
    }
}

TEST_F(CountingFiles, AFirstLineThatReadsAsAPointIsAPoint)
{
    VeTest::LogCapture log;
    ASSERT_TRUE(m_counting.IngestCSV(Write("bare.csv", "Green,1,2,3\n4,5,6,7\n"), m_frame));
    auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].color, 3);
    EXPECT_EQ(stored[0].position, glm::vec3(1.0f, 2.0f, 3.0f));
    // A first line of another header is still a header, left out without a warning.
    ASSERT_TRUE(m_counting.IngestCSV(Write("other.csv", "name,px,py,pz\nRed,1,1,1\n"), m_frame));
    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_FALSE(log.Contains("Line 1 ")) << log.Text();
}

TEST_F(CountingFiles, MarkerLinesOfOnlyThreeCoordinatesAreMarkersAndShorterOnesAreReported)
{
    VeTest::LogCapture log;
    ASSERT_TRUE(m_counting.IngestCSVFromVaa3D(Write("xyz.marker", "10,20,5\n60,40,10,2\n7,8\n"),
                                              glm::vec3(100.0f, 60.0f, 20.0f)));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].position, glm::vec3(-40.0f, 10.0f, -5.0f));
    EXPECT_EQ(stored[0].color, 0);
    EXPECT_TRUE(
        log.Contains("Line 3 of the marker file was left out: it does not hold three coordinates"))
        << log.Text();
}
