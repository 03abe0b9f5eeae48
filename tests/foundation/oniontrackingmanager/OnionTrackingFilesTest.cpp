#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include "projectfileio/DBHelpers.h"
#include "sharedconstants/AnnotationPalette.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{
using ProjectIO::CoordinateFrame;

class OnionFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        WriteDBVec3(m_db, "voxelSize", {0.5f, 0.5f, 2.0f});
        m_onion.InjectDB(m_db);
    }
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    std::string Snapshot() const
    {
        std::string all;
        for (ProjectIO::DBIterator it = m_db.Seek("default::multiTracking::"); it.Valid();
             it.Next())
            all += it.GetKey() + "=" + it.GetValue() + ";";
        return all;
    }
    // Imports the text and loads what it stored.
    bool Import(const std::string& text)
    {
        Write("in.csv", text);
        const bool imported = m_onion.IngestCSV(PathOf("in.csv"), m_physical);
        m_onion.InjectDB(m_db);
        return imported;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    OnionTrackingManager m_onion;
    CoordinateFrame m_physical{glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(100, 100, 20)};
};
} // namespace

TEST_F(OnionFiles, TheExportWritesOneLinePerPositionWithItsColourName)
{
    m_onion.CreatePointSeries(3, {1, 2, 3}, GetOnionColorValue(5));
    m_onion.CreatePointSeries(0, {-0.5f, 0, 4}, {17, 34, 51});
    ASSERT_TRUE(m_onion.DumpCSV(PathOf("o.csv"), m_physical));
    EXPECT_EQ(VeTest::ReadText(PathOf("o.csv")), "SERIES,COLOR,FRAME,X,Y,Z\n"
                                                 "1,Blue,3,1.000000,2.000000,3.000000\n"
                                                 "2,#112233,0,-0.500000,0.000000,4.000000\n");
    EXPECT_FALSE(m_onion.DumpCSV(m_folder.Path() / "missing" / "o.csv", m_physical));
}

// What an export writes, an import in the same frame gives back: IDs, colours (those
// outside the palette too), frames and positions.
TEST_F(OnionFiles, RoundTripsKeepSeriesColoursAndPositions)
{
    m_onion.SetCurrentSeriesID(3);
    m_onion.CreatePointSeries(0, {1, 2, 4}, GetOnionColorValue(3));
    m_onion.CreatePointSeries(2, {-3, 0.25f, 8}, {200, 100, 7});
    m_onion.CreatePointSeries(1, {0, 0, 0}, GetOnionColorValue(6));
    const OnionTrackingManager::SeriesMap before = m_onion.GetSeries();
    CoordinateFrame corner = m_physical;
    corner.SetOrigin(CoordinateFrame::BottomLeft);
    corner.SetUnits(CoordinateFrame::Voxels);
    for (const CoordinateFrame& frame : {m_physical, corner})
    {
        ASSERT_TRUE(OnionTrackingManager::ExportOnionSeriesCSV(m_db, PathOf("o.csv"), frame));
        m_db.PutRaw("default::multiTracking::99", "stale");
        ASSERT_TRUE(OnionTrackingManager::ImportOnionSeriesCSV(m_db, PathOf("o.csv"), frame))
            << m_log.Text();
        m_onion.InjectDB(m_db);
        ASSERT_EQ(m_onion.GetSeries().size(), before.size());
        for (const auto& [id, series] : before)
        {
            const auto& got = m_onion.GetSeries().at(id);
            EXPECT_EQ(got.m_color, series.m_color) << id;
            ASSERT_EQ(got.m_framePositions.size(), series.m_framePositions.size());
            for (const auto& [f, p] : series.m_framePositions)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got.m_framePositions.at(f)[c], p[c], 1e-5f) << id << " " << f;
        }
    }
}

TEST_F(OnionFiles, TheImportReadsItsFieldsAndRefusesALineItCannot)
{
    // The colour of a series is that of its first line; a later line of a frame replaces
    // an earlier one; a run of commas is one separator.
    ASSERT_TRUE(Import("SERIES,COLOR,FRAME,X,Y,Z\r\n1,Red,3,1.5,2,2.5\r\n1,Blue,3,0,0,0\r\n\r\n"
                       "  \n2,,Orange,1,1,1,1\n"));
    ASSERT_EQ(m_onion.GetSeries().size(), 2u);
    const auto& first = m_onion.GetSeries().at(1);
    EXPECT_EQ(first.m_color, GetOnionColorValue(0));
    ASSERT_EQ(first.m_framePositions.size(), 1u);
    EXPECT_EQ(first.m_framePositions.at(3), glm::vec3(0.0f));
    EXPECT_EQ(m_onion.GetSeries().at(2).m_color, GetOnionColorValue(1));
    EXPECT_TRUE(m_log.Contains("repeats frame 3 of series 1")) << m_log.Text();
    EXPECT_EQ(m_onion.GetCurrentSeriesID(), 3);

    // Unknown names, "Eraser" and "Unknown" are black; frames outside the project are left
    // out.
    m_onion.SetFrameCount(4);
    ASSERT_TRUE(Import("5,Eraser,0,1,1,1\n6,Pink,1,1,1,1\n7,Red,4,1,1,1\n7,Red,-1,1,1,1\n"));
    EXPECT_EQ(m_onion.GetSeries().at(5).m_color, glm::ivec3(0));
    EXPECT_EQ(m_onion.GetSeries().at(6).m_color, glm::ivec3(0));
    EXPECT_EQ(m_onion.GetSeries().count(7), 0u);
    EXPECT_TRUE(m_log.Contains("Line 3 of")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("Line 4 of")) << m_log.Text();

    const std::string stored = Snapshot();
    struct Case
    {
        const char* text;
        const char* reason;
    };
    for (const Case& c :
         {Case{"1,Red,3,1,2,3\n1,Red,3,1,2,3,\n",
               "Invalid number of fields in line 2 of imported onion tracking CSV."},
          Case{"1,Red,3,1,2\n", "Invalid number of fields in line 1"},
          Case{",1,Red,3,1,2\n", "Line 1 of"}, Case{"x,Red,3,1,2,3\n", "Line 1 of"},
          Case{"1,Red,3.5,1,2,3\n", "Line 1 of"}, Case{"1,Red,3,1,2,1e99\n", "Line 1 of"},
          Case{"99999999999,Red,3,1,2,3\n", "Line 1 of"}})
    {
        m_log.Clear();
        Write("bad.csv", c.text);
        EXPECT_FALSE(m_onion.IngestCSV(PathOf("bad.csv"), m_physical)) << c.text;
        EXPECT_TRUE(m_log.Contains(c.reason)) << c.text << m_log.Text();
        EXPECT_EQ(Snapshot(), stored) << c.text;
    }
    EXPECT_FALSE(m_onion.IngestCSV(PathOf("absent.csv"), m_physical));
}
