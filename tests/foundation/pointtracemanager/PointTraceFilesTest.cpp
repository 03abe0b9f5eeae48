#include "foundation/pointtracemanager/PointTraceManager.h"

#include "projectfileio/DBHelpers.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{
using ProjectIO::CoordinateFrame;

class TraceFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_traces.InjectDB(m_db);
    }
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    std::vector<std::string> TraceKeys() const
    {
        std::vector<std::string> keys;
        for (ProjectIO::DBIterator it = m_db.Seek("default::tracking::"); it.Valid(); it.Next())
            keys.push_back(it.GetKey());
        return keys;
    }
    // Every trace record of the store, to see that a refused import changed nothing.
    std::string Snapshot() const
    {
        std::string all;
        for (ProjectIO::DBIterator it = m_db.Seek("default::tracking::"); it.Valid(); it.Next())
            all += it.GetKey() + "=" + it.GetValue() + ";";
        return all;
    }
    const PointTraceManager::Trace::PointMap& Points(int index) const
    {
        return m_traces.GetTraces()[size_t(index)].pointMap;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    PointTraceManager m_traces;
    // Centred physical units over voxels of (0.5, 0.5, 2), a volume of 100 x 100 x 20.
    CoordinateFrame m_physical{glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(100, 100, 20)};
};
} // namespace

TEST_F(TraceFiles, ExportsWriteTheFixedTextsOfTheirFormats)
{
    ASSERT_TRUE(m_traces.DumpJSON(PathOf("new.json"), m_physical));
    std::string expected = "{\n   \"traceList\" : {\n";
    const char* sorted[] = {"Blue", "Cyan", "Green", "Orange", "Red", "Violet", "Yellow"};
    for (const char* name : sorted)
        expected += std::string("      \"") + name + "\" : []" +
                    (std::string(name) == "Yellow" ? "\n" : ",\n");
    expected += "   }\n}\n";
    EXPECT_EQ(VeTest::ReadText(PathOf("new.json")), expected);

    m_traces.InsertPoint(1, 2, {0.5f, -1, 3});
    m_traces.InsertPoint(0, 4294, {1, 2, 3});
    ASSERT_TRUE(m_traces.DumpCSV(PathOf("t.csv"), m_physical));
    EXPECT_EQ(VeTest::ReadText(PathOf("t.csv")), "series,frame,x,y,z\n"
                                                 "Red,4294,1.000000,2.000000,3.000000\n"
                                                 "Orange,2,0.500000,-1.000000,3.000000\n");
    EXPECT_FALSE(m_traces.DumpCSV(m_folder.Path() / "missing" / "t.csv", m_physical));
    EXPECT_FALSE(m_traces.DumpJSON(m_folder.Path() / "missing" / "t.json", m_physical));
}

// What an export writes, an import of the same frame gives back: every trace, frame and
// coordinate, in the corner-origin voxel frame and in the centred physical one.
TEST_F(TraceFiles, CsvAndJsonRoundTripsKeepEveryTrace)
{
    WriteDBVec3(m_db, "voxelSize", {0.5f, 0.5f, 2.0f});
    for (int i = 0; i < 7; ++i)
        for (uint32_t f = 0; f < 5; f += 1 + uint32_t(i % 2))
            m_traces.InsertPoint(i, f, {float(i) - 3.5f, 0.25f * float(f), -2.0f * float(i)});
    const auto before = m_traces.GetTraces();
    CoordinateFrame corner = m_physical;
    corner.SetOrigin(CoordinateFrame::BottomLeft);
    corner.SetUnits(CoordinateFrame::Voxels);
    for (const CoordinateFrame& frame : {m_physical, corner})
        for (const bool json : {false, true})
        {
            const std::string path = PathOf(json ? "t.json" : "t.csv");
            ASSERT_TRUE(json ? m_traces.DumpJSON(path, frame) : m_traces.DumpCSV(path, frame));
            m_db.PutRaw("default::tracking::Extra", "stale");
            ASSERT_TRUE(json ? m_traces.IngestJSON(path, frame) : m_traces.IngestCSV(path, frame))
                << m_log.Text();
            PointTraceManager reopened;
            reopened.InjectDB(m_db);
            for (size_t i = 0; i < 7; ++i)
            {
                const auto& got = reopened.GetTraces()[i];
                EXPECT_EQ(got.name, before[i].name);
                ASSERT_EQ(got.pointMap.size(), before[i].pointMap.size()) << i;
                for (const auto& [f, p] : before[i].pointMap)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(got.pointMap.at(f)[c], p[c], 1e-5f) << i << " " << f;
            }
            EXPECT_EQ(TraceKeys().size(), 7u) << "the stale record is gone";
        }
}

TEST_F(TraceFiles, CsvImportKeepsWhatItCanAndRefusesNumbersThatAreNot)
{
    m_traces.SetFrameCount(10);
    m_db.PutRaw("default::tracking::Pink", "old");
    // Header only: seven empty traces, every other trace record gone.
    Write("header.csv", "anything at all\n");
    ASSERT_TRUE(m_traces.IngestCSV(PathOf("header.csv"), m_physical));
    EXPECT_EQ(TraceKeys().size(), 7u);

    Write("mixed.csv", "series,frame,x,y,z\r\n"
                       "Red,1,0.5,1,2\r\n"
                       "\r\n"
                       "Eraser,2,0,0,0\n"
                       "red,2,0,0,0\n"
                       "Red,10,0,0,0\n"
                       "Red,-1,0,0,0\n"
                       "Blue,3,1,1,1,extra\n"
                       "Red,1,1,1,1\n");
    ASSERT_TRUE(m_traces.IngestCSV(PathOf("mixed.csv"), m_physical)) << m_log.Text();
    m_traces.InjectDB(m_db);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0).at(1), glm::vec3(2, 2, 0.5f)); // the later line, in voxels
    EXPECT_EQ(Points(5).size(), 1u);
    for (const char* reason : {"Line 4 of", "Line 5 of", "names no trace", "Line 6 of", "Line 7 of",
                               "outside the project", "Line 9 of", "repeats frame"})
        EXPECT_TRUE(m_log.Contains(reason)) << reason << "\n" << m_log.Text();

    const std::string stored = Snapshot();
    for (const char* bad : {"Red,x,1,2,3\n", "Red,1,1,2\n", "Red,1,1e999,2,3\n",
                            "Red,99999999999,1,2,3\n", "Red,1.5,1,2,3\n", "Red,1,nan,2,3\n"})
    {
        Write("bad.csv", std::string("series,frame,x,y,z\nGreen,1,1,1,1\n") + bad);
        m_log.Clear();
        EXPECT_FALSE(m_traces.IngestCSV(PathOf("bad.csv"), m_physical)) << bad;
        EXPECT_TRUE(m_log.Contains("Line 3 of")) << bad << m_log.Text();
        EXPECT_EQ(Snapshot(), stored) << bad;
    }
    EXPECT_FALSE(m_traces.IngestCSV(PathOf("absent.csv"), m_physical));
    EXPECT_EQ(Snapshot(), stored);
}

// Frames are unsigned 32-bit numbers wherever they come from; a CSV frame of -1 is the
// highest of them.
TEST_F(TraceFiles, FramesAreUnsigned32BitNumbersUpTo4294967295)
{
    m_traces.InsertPoint(0, 0x80000000u, {1, 0, 0});
    m_traces.InsertPoint(0, 0xFFFFFFFFu, {2, 0, 0});
    EXPECT_EQ(Points(0).size(), 2u) << m_log.Text();

    Write("high.csv", "series,frame,x,y,z\n"
                      "Red,-1,1,1,1\n"
                      "Red,2147483648,2,2,2\n"
                      "Green,+4294967294,3,3,3\n");
    ASSERT_TRUE(m_traces.IngestCSV(PathOf("high.csv"), m_physical)) << m_log.Text();
    m_traces.InjectDB(m_db);
    EXPECT_EQ(Points(0).count(4294967295u), 1u);
    EXPECT_EQ(Points(0).count(2147483648u), 1u);
    EXPECT_EQ(Points(3).count(4294967294u), 1u);
    Write("high.json", R"({"traceList": {"Red": [{"frame": 4294967295, "x": 1, "y": 1, "z": 1}],
        "Blue": [{"frame": 4294967296, "x": 1}]}})");
    ASSERT_TRUE(m_traces.IngestJSON(PathOf("high.json"), m_physical)) << m_log.Text();
    m_traces.InjectDB(m_db);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0).begin()->first, 4294967295u);
    EXPECT_TRUE(Points(5).empty());
    EXPECT_TRUE(m_log.Contains("Point 0 of the trace \"Blue\"")) << m_log.Text();
}

TEST_F(TraceFiles, JsonImportStoresItsTracesAndRefusesDamagedDocuments)
{
    m_traces.InsertPoint(3, 1, {1, 1, 1});
    Write("empty.json", "{}");
    ASSERT_TRUE(m_traces.IngestJSON(PathOf("empty.json"), m_physical));
    EXPECT_TRUE(TraceKeys().empty());

    m_traces.SetFrameCount(5);
    Write("t.json", R"({"traceList": {
        "Green": [{"frame": 2, "x": 1, "y": 2, "z": 4}, {"frame": 2, "x": 0.5},
                  {"frame": -3, "x": 1}, {"frame": 5, "x": 1}],
        "Comet": [{"frame": 1, "x": 1, "y": 1, "z": 1}]}})");
    ASSERT_TRUE(m_traces.IngestJSON(PathOf("t.json"), m_physical)) << m_log.Text();
    EXPECT_EQ(TraceKeys(),
              (std::vector<std::string>{"default::tracking::Comet", "default::tracking::Green"}));
    m_traces.InjectDB(m_db);
    ASSERT_EQ(Points(3).size(), 1u);
    EXPECT_EQ(Points(3).at(2), glm::vec3(1, 0, 0)); // (0.5, 0, 0) in voxels of 0.5
    EXPECT_TRUE(m_log.Contains("repeats frame 2")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("Point 2 of the trace \"Green\"")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("Point 3 of the trace \"Green\"")) << m_log.Text();

    const std::string stored = Snapshot();
    for (const char* bad :
         {"{not json", "[1, 2]", R"({"traceList": []})", R"({"traceList": {"Red": {}}})",
          R"({"traceList": {"Red": [3]}})", R"({"traceList": {"Red": [{"frame": "1"}]}})",
          R"({"traceList": {"Red": [{"frame": 1.5}]}})",
          R"({"traceList": {"Red": [{"frame": 1, "x": "a"}]}})",
          R"({"traceList": {"Red": [{"frame": 1, "x": 1e300}]}})"})
    {
        Write("bad.json", bad);
        m_log.Clear();
        EXPECT_FALSE(m_traces.IngestJSON(PathOf("bad.json"), m_physical)) << bad;
        EXPECT_FALSE(m_log.Text().empty()) << bad;
        EXPECT_EQ(Snapshot(), stored) << bad;
    }
    Write("bad.json", "{not json");
    m_log.Clear();
    m_traces.IngestJSON(PathOf("bad.json"), m_physical);
    EXPECT_TRUE(m_log.Contains("Error parsing json file")) << m_log.Text();
}

TEST_F(TraceFiles, ProjectLevelOperationsRunOnAStoreOnlyManager)
{
    WriteDBVec3(m_db, "voxelSize", {0.5f, 0.5f, 2.0f});
    m_traces.InsertPoint(6, 3, {1, 2, 3});
    ASSERT_TRUE(PointTraceManager::ExportTraceJSON(m_db, PathOf("p.json"), m_physical));
    ASSERT_TRUE(PointTraceManager::ExportTraceCSV(m_db, PathOf("p.csv"), m_physical));
    EXPECT_NE(VeTest::ReadText(PathOf("p.csv")).find("Violet,3,1.000000,2.000000,3.000000\n"),
              std::string::npos);
    Write("late.csv", "series,frame,x,y,z\nViolet,3,1,1,1\nViolet,8,1,1,1\n");
    ASSERT_TRUE(PointTraceManager::ImportTraceCSV(m_db, PathOf("late.csv"), m_physical, 5));
    m_traces.InjectDB(m_db);
    EXPECT_EQ(Points(6).size(), 1u);
    ASSERT_TRUE(PointTraceManager::ImportTraceJSON(m_db, PathOf("p.json"), m_physical));
    m_traces.InjectDB(m_db);
    EXPECT_EQ(Points(6).at(3), glm::vec3(1, 2, 3));
}
