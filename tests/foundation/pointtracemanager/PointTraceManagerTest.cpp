#include "foundation/pointtracemanager/PointTraceManager.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBHelpers.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"
#include "support/RecordBytes.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
using Position = PointTraceManager::Position;

template <typename T> std::vector<T> ValuesOf(const std::string& file)
{
    const std::vector<uint8_t> bytes = VeTest::FileBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

using VeTest::Put;

// A trace record written field by field as the store keeps it.
std::string Record(const std::string& name,
                   const std::vector<std::pair<uint32_t, glm::vec3>>& points)
{
    std::string out;
    Put(out, int32_t(name.size()));
    out += name;
    VeTest::PutFramePoints(out, points);
    return out;
}

class PointTraces : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_traces.InjectDB(m_db);
    }
    std::string Raw(const std::string& key) const
    {
        std::string value;
        return m_db.GetRaw(key, value) ? value : std::string("<absent>");
    }
    std::vector<std::string> TraceKeys() const
    {
        std::vector<std::string> keys;
        for (ProjectIO::DBIterator it = m_db.Seek("default::tracking::"); it.Valid(); it.Next())
            keys.push_back(it.GetKey());
        return keys;
    }
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    PointTraceManager m_traces;
};
} // namespace

TEST_F(PointTraces, PositionsAndBoundsAroundTwoRecordedFrames)
{
    m_traces.InsertPoint(0, 10, {0, 0, 0});
    m_traces.InsertPoint(0, 20, {10, 0, 0});
    struct Case
    {
        uint32_t frame;
        Position at, lower, upper;
    };
    const glm::vec3 a(0.0f), b(10, 0, 0), none(0.0f);
    const Case cases[] = {
        {5, {true, a}, {true, a}, {true, a}},           {10, {true, a}, {false, none}, {true, b}},
        {15, {false, {5, 0, 0}}, {true, a}, {true, b}}, {20, {true, b}, {true, a}, {false, none}},
        {25, {true, b}, {true, b}, {false, none}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_traces.GetPositionAtFrame(0, c.frame), c.at) << c.frame;
        EXPECT_EQ(m_traces.GetPositionLowerBoundAtFrame(0, c.frame), c.lower) << c.frame;
        EXPECT_EQ(m_traces.GetPositionUpperBoundAtFrame(0, c.frame), c.upper) << c.frame;
    }
    // Empty traces and indices outside the seven have no answer.
    for (int index : {1, -1, 7})
    {
        EXPECT_EQ(m_traces.GetPositionAtFrame(index, 15), Position(false, none)) << index;
        EXPECT_EQ(m_traces.GetPositionLowerBoundAtFrame(index, 15), Position(false, none));
        EXPECT_EQ(m_traces.GetPositionUpperBoundAtFrame(index, 15), Position(false, none));
    }
    m_traces.InsertPoint(7, 3, {1, 1, 1});
    m_traces.InsertPoint(-1, 3, {1, 1, 1});
    for (const PointTraceManager::Trace& trace : m_traces.GetTraces())
        EXPECT_EQ(trace.pointMap.size(), trace.name == "Red" ? 2u : 0u) << trace.name;
}

TEST_F(PointTraces, InterpolationAgreesWithNumPyAtEveryFrame)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "trace_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const auto frames = ValuesOf<uint32_t>(reference.File("frames.u32"));
    const auto points = ValuesOf<float>(reference.File("points.f32"));
    const auto queries = ValuesOf<uint32_t>(reference.File("queries.u32"));
    const auto expected = ValuesOf<double>(reference.File("expected.f64"));
    const auto recorded = ValuesOf<uint8_t>(reference.File("recorded.u8"));
    ASSERT_EQ(points.size(), frames.size() * 3);
    ASSERT_EQ(expected.size(), queries.size() * 3);
    for (size_t k = 0; k < frames.size(); ++k)
        m_traces.InsertPoint(4, frames[k], {points[3 * k], points[3 * k + 1], points[3 * k + 2]});
    for (size_t q = 0; q < queries.size(); ++q)
    {
        const auto [isRecorded, p] = m_traces.GetPositionAtFrame(4, queries[q]);
        EXPECT_EQ(isRecorded, recorded[q] != 0) << "frame " << queries[q];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], expected[3 * q + size_t(c)], 1e-4) << "frame " << queries[q];
    }
}

TEST_F(PointTraces, NearestPointKeepsTheEarlierOfEquallyNearOnes)
{
    const PointTraceManager::NearestPoint none = m_traces.GetNearestPoint({1, 2, 3});
    EXPECT_EQ(none.frame, -1);
    EXPECT_EQ(none.index, 7);
    EXPECT_EQ(none.position, glm::vec3(0.0f));
    m_traces.InsertPoint(3, 8, {2, 0, 0});
    m_traces.InsertPoint(1, 9, {-2, 0, 0});
    m_traces.InsertPoint(1, 4, {50, 0, 0});
    const PointTraceManager::NearestPoint tie = m_traces.GetNearestPoint({0, 0, 0});
    EXPECT_EQ(tie.index, 1);
    EXPECT_EQ(tie.frame, 9);
    EXPECT_EQ(m_traces.GetNearestPoint({49, 0, 0}).frame, 4);
}

TEST_F(PointTraces, RecordsAreWrittenByteForByteInVoxelUnitsAndReadBack)
{
    WriteDBVec3(m_db, "voxelSize", {0.5f, 2.0f, 4.0f});
    m_traces.InsertPoint(2, 7, {1, 2, 4});
    m_traces.InsertPoint(2, 3, {-1, 0, 8});
    EXPECT_EQ(Raw("default::tracking::Yellow"),
              Record("Yellow", {{3, {-2, 0, 2}}, {7, {2, 1, 1}}}));
    // Erasing a frame without a point still rewrites the record.
    m_db.PutRaw("default::tracking::Yellow", "x");
    m_traces.ErasePoint(2, 99);
    EXPECT_EQ(Raw("default::tracking::Yellow"),
              Record("Yellow", {{3, {-2, 0, 2}}, {7, {2, 1, 1}}}));

    PointTraceManager reopened;
    reopened.InjectDB(m_db);
    EXPECT_EQ(reopened.GetTraces()[2].pointMap, m_traces.GetTraces()[2].pointMap);

    // Demo mode keeps the store as it is; memory follows the edit.
    ConfigManager::SetBoolVariable("demoMode", true);
    m_traces.ErasePoint(2, 3);
    EXPECT_EQ(m_traces.GetTraces()[2].pointMap.size(), 1u);
    EXPECT_EQ(Raw("default::tracking::Yellow"),
              Record("Yellow", {{3, {-2, 0, 2}}, {7, {2, 1, 1}}}));
    // Clearing touches memory only.
    ConfigManager::SetBoolVariable("demoMode", false);
    m_traces.ClearAllTrace();
    EXPECT_TRUE(m_traces.GetTraces()[2].pointMap.empty());
    EXPECT_NE(Raw("default::tracking::Yellow"), "<absent>");
}

TEST_F(PointTraces, LoadingConvertsOlderRecordsAndKeepsTheRestOfADamagedStore)
{
    WriteDBVec3(m_db, "voxelSize", {2.0f, 2.0f, 2.0f});
    // An older record in physical units under a name of its own, a damaged record, one of
    // no trace colour and a good one.
    m_db.PutRaw("default::traces::first", Record("Blue", {{1, {4, 6, 8}}}));
    m_db.PutRaw("default::tracking::Cyan", Record("Cyan", {{2, {1, 1, 1}}}).substr(0, 20));
    m_db.PutRaw("default::tracking::Pink", Record("Pink", {{2, {1, 1, 1}}}));
    std::string huge = Record("Green", {});
    huge.replace(9, 4, std::string("\xff\xff\xff\x7f", 4));
    m_db.PutRaw("default::tracking::Green", huge);
    m_db.PutRaw("default::tracking::Red", Record("Red", {{5, {1, 2, 3}}}));
    m_traces.InsertPoint(6, 1, {9, 9, 9}); // gone after loading: the store has no Violet
    m_db.DeleteRaw("default::tracking::Violet");

    m_traces.InjectDB(m_db);
    EXPECT_EQ(Raw("default::traces::first"), "<absent>");
    EXPECT_EQ(Raw("default::tracking::Blue"), Record("Blue", {{1, {2, 3, 4}}}));
    const auto& traces = m_traces.GetTraces();
    EXPECT_EQ(traces[5].pointMap.at(1), glm::vec3(4, 6, 8));
    EXPECT_EQ(traces[0].pointMap.at(5), glm::vec3(2, 4, 6));
    EXPECT_TRUE(traces[4].pointMap.empty());
    EXPECT_TRUE(traces[3].pointMap.empty());
    EXPECT_TRUE(traces[6].pointMap.empty());
    EXPECT_TRUE(m_log.Contains("default::tracking::Cyan is damaged")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("default::tracking::Green is damaged")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("default::tracking::Pink names no trace colour")) << m_log.Text();
}

TEST_F(PointTraces, FramesOutsideTheProjectAreRefused)
{
    m_traces.SetFrameCount(4);
    m_traces.InsertPoint(0, 3, {1, 0, 0});
    m_traces.InsertPoint(0, 4, {2, 0, 0});
    m_traces.InsertPoint(0, 0xFFFFFFFFu, {3, 0, 0});
    EXPECT_EQ(m_traces.GetTraces()[0].pointMap.size(), 1u);
    EXPECT_TRUE(m_log.Contains("outside the project")) << m_log.Text();
}

TEST_F(PointTraces, DrawsPointsForOneFrameAndPathsWithAMarkerOtherwise)
{
    GeometryRenderer renderer;
    m_traces.InsertPoint(0, 10, {0, 0, 0});
    m_traces.InsertPoint(0, 20, {10, 0, 0});
    m_traces.Update(&renderer, {0, 1});
    ASSERT_EQ(renderer.GetVertices().size(), 2u);
    EXPECT_EQ(renderer.GetPointIndices().size(), 2u);
    EXPECT_TRUE(renderer.GetLineIndices().empty());

    struct Case
    {
        int frame;
        float size;
        int alpha;
        glm::vec3 at;
    };
    for (const Case& c : {Case{15, 0.001f, 120, {5, 0, 0}}, Case{20, 0.003f, 255, {10, 0, 0}}})
    {
        GeometryRenderer path;
        m_traces.Update(&path, {c.frame, 30});
        ASSERT_EQ(path.GetVertices().size(), 3u) << c.frame;
        const GeometryRenderer::Vertex& marker = path.GetVertices()[2];
        EXPECT_EQ(marker.position, c.at);
        EXPECT_FLOAT_EQ(marker.size, c.size);
        EXPECT_EQ(marker.GetColour(), glm::ivec4(PointTraceManager::GetColorByID(0), c.alpha));
        EXPECT_FALSE(path.GetLineIndices().empty());
    }
    GeometryRenderer hidden;
    m_traces.SetShowPoints(false);
    m_traces.Update(&hidden, {15, 30});
    EXPECT_TRUE(hidden.GetVertices().empty());
}
