// Sholl analysis: the shells a spacing gives, the table written for the origin's
// component (byte for byte, also against numpy's computation on real tracings), and
// spacings that give no shells.
#include "SWCManagerTestAccess.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"

#include <cmath>
#include <fstream>
#include <iterator>

using Access = SWCManagerTestAccess;

namespace
{
const char* const kShollMorphologies = "/usr/lib/python3/dist-packages/bmtk/utils/scripts/"
                                       "bionet/morphologies";

// The analysis's table in the sandbox's documents folder, removed once read; empty when
// none was written.
std::string TakeShollTable(const VeTest::EngineSandbox& sandbox)
{
    const std::filesystem::path documents =
        Qe::FileSystem::GetAbsolutePath("sholl.csv", Qe::Location::Documents).parent_path();
    EXPECT_EQ(documents.string().rfind(sandbox.Home().string(), 0), 0u) << documents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(documents, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sholl_", 0) != 0 || entry.path().extension() != ".csv")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::filesystem::remove(entry.path());
        return text;
    }
    return {};
}

// Vertices at the given places on the x axis (in memory only), each the child of the one
// before; their ids.
std::vector<int64_t> ShollChain(SWCManager& m, const std::vector<float>& xs)
{
    std::vector<int64_t> ids;
    for (const float x : xs)
    {
        glm::vec3 at(x, 0.0f, 0.0f);
        ids.push_back(m.InsertPoint(at, 1.0f, 3));
        if (ids.size() > 1)
            m.InsertEdge(ids.back(), ids[ids.size() - 2]);
    }
    return ids;
}
// A chain on the x axis in a sandbox of its own, its first vertex the origin, the shells
// set for the spacing.
struct ShollSetup
{
    VeTest::EngineSandbox sandbox{{}};
    SWCTest::Store store;
    const bool demo = (ConfigManager::SetBoolVariable("demoMode", true), true);
    SWCManager m;
    std::vector<int64_t> ids;

    ShollSetup(const std::vector<float>& xs, float spacing) : ids(ShollChain(m, xs))
    {
        m.SetShollOrigin(ids[0]);
        m.SetShollRadius(spacing);
    }
};
} // namespace

TEST(SWCManagerSholl, TheTableOfAStraightSkeleton)
{
    VeTest::EngineSandbox sandbox({});
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    SWCManager m;
    const std::vector<int64_t> ids = ShollChain(m, {0.0f, 15.0f, 25.0f});
    m.SetShollOrigin(ids[0]);
    m.SetShollRadius(10.0f);
    EXPECT_EQ(Access::ShollShellCount(m), 3);
    EXPECT_EQ(m.GetShollOrigin().id, ids[0]);
    m.ComputeShollAnalysis("um", nullptr);
    EXPECT_EQ(TakeShollTable(sandbox), "# Dendrite Length: 25.000000um\r\n"
                                       "# Total Intersections: 2\r\n"
                                       "Sphere Number, Radius (um), Intersection Count\r\n"
                                       "1, 10.00, 1\r\n"
                                       "2, 20.00, 1\r\n"
                                       "3, 30.00, 0\r\n");
    m.ComputeShollAnalysis("", nullptr);
    EXPECT_EQ(TakeShollTable(sandbox), "# Dendrite Length: 25.000000\r\n"
                                       "# Total Intersections: 2\r\n"
                                       "Sphere Number, Radius (units), Intersection Count\r\n"
                                       "1, 10.00, 1\r\n"
                                       "2, 20.00, 1\r\n"
                                       "3, 30.00, 0\r\n");
}

TEST(SWCManagerSholl, EdgesCrossAShellOnlyFromInsideOrOnItToBeyondIt)
{
    VeTest::EngineSandbox sandbox({});
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    struct Case
    {
        std::vector<float> chain;
        std::string rows;
    };
    // Origin first; spacing 10. An edge within one band crosses nothing; one ending on
    // shell 2 crosses it only when it goes on beyond.
    const Case cases[] = {
        {{0.0f, 12.0f, 18.0f}, "1, 10.00, 1\r\n2, 20.00, 0\r\n"},
        {{0.0f, 5.0f, 20.0f}, "1, 10.00, 1\r\n2, 20.00, 0\r\n"},
        {{0.0f, 20.0f, 21.0f}, "1, 10.00, 1\r\n2, 20.00, 1\r\n3, 30.00, 0\r\n"},
        {{0.0f, -20.0f, -15.0f}, "1, 10.00, 1\r\n2, 20.00, 0\r\n"},
    };
    for (const Case& c : cases)
    {
        SWCManager m;
        const std::vector<int64_t> ids = ShollChain(m, c.chain);
        m.SetShollOrigin(ids[0]);
        m.SetShollRadius(10.0f);
        m.ComputeShollAnalysis("um", nullptr);
        const std::string table = TakeShollTable(sandbox);
        const size_t header = table.find("Count\r\n");
        ASSERT_NE(header, std::string::npos) << c.chain[1];
        EXPECT_EQ(table.substr(header + 7), c.rows) << c.chain[1] << ", " << c.chain[2];
    }
}

TEST(SWCManagerSholl, SpacingsWithoutShellsWriteNoRowsAndAFiniteTotal)
{
    VeTest::EngineSandbox sandbox({});
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    VeTest::LogCapture log;
    SWCManager m;
    const std::vector<int64_t> ids = ShollChain(m, {0.0f, 1250.0f});
    glm::vec3 apart(500.0f, 500.0f, 0.0f);
    const int64_t lone = m.InsertPoint(apart, 1.0f, 3);
    m.SetShollOrigin(ids[0]);

    struct Case
    {
        float radius;
        float radiusAfter;
        int32_t shells;
    };
    // 1250 / 10 needs 125 shells, the most there may be; 9.99 needs one more.
    for (const Case c :
         {Case{10.0f, 10.0f, 125}, Case{9.99f, 0.0f, 0}, Case{0.0f, 0.0f, 0}, Case{-5.0f, -5.0f, 0},
          Case{std::nanf(""), 0.0f, 0}, Case{INFINITY, 0.0f, 0}})
    {
        m.SetShollRadius(c.radius);
        EXPECT_EQ(Access::ShollRadius(m), c.radiusAfter) << c.radius;
        EXPECT_EQ(Access::ShollShellCount(m), c.shells) << c.radius;
        m.ComputeShollAnalysis("um", nullptr);
        const std::string table = TakeShollTable(sandbox);
        const std::string total =
            c.shells ? "# Total Intersections: 124\r\n" : "# Total Intersections: 0\r\n";
        EXPECT_NE(table.find("# Dendrite Length: 1250.000000um\r\n" + total), std::string::npos)
            << c.radius << ": " << table;
        const size_t rows = std::count(table.begin(), table.end(), '\n') - 3;
        EXPECT_EQ(rows, size_t(c.shells)) << c.radius;
    }
    EXPECT_TRUE(log.Contains("needs more than 125 shells"));
    EXPECT_TRUE(log.Contains("is not a finite number"));

    // An origin in no component has no shells and writes nothing; so has one that is no
    // vertex, whose record is all zero.
    m.SetShollOrigin(lone);
    m.SetShollRadius(10.0f);
    EXPECT_EQ(Access::ShollShellCount(m), 0);
    m.SetShollOrigin(12345);
    EXPECT_EQ(m.GetShollOrigin().id, 0);
    EXPECT_EQ(m.GetShollOrigin().radius, 0.0f);
    m.ComputeShollAnalysis("um", nullptr);
    EXPECT_EQ(TakeShollTable(sandbox), "");
}

TEST(SWCManagerSholl, TheTotalIsTheSumOfTheRowsAfterLaterEdits)
{
    ShollSetup setup({0.0f, 15.0f}, 10.0f);
    SWCManager& m = setup.m;
    const std::vector<int64_t>& ids = setup.ids;
    const VeTest::EngineSandbox& sandbox = setup.sandbox;
    ASSERT_EQ(Access::ShollShellCount(m), 2);
    // Edges added later reach beyond the last shell: their farther crossings have no row.
    glm::vec3 far(95.0f, 0.0f, 0.0f);
    m.InsertEdge(m.InsertPoint(far, 1.0f, 3), ids[1]);
    m.ComputeShollAnalysis("um", nullptr);
    EXPECT_EQ(TakeShollTable(sandbox), "# Dendrite Length: 95.000000um\r\n"
                                       "# Total Intersections: 2\r\n"
                                       "Sphere Number, Radius (um), Intersection Count\r\n"
                                       "1, 10.00, 1\r\n"
                                       "2, 20.00, 1\r\n");
}

TEST(SWCManagerSholl, TablesOfRealTracingsAreNumpysByteForByte)
{
    VeTest::EngineSandbox sandbox({});
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    std::vector<std::filesystem::path> tracings;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kShollMorphologies, error))
        if (entry.path().extension() == ".swc")
            tracings.push_back(entry.path());
    if (tracings.empty())
        GTEST_SKIP() << "python3-bmtk's tracings are missing";
    std::sort(tracings.begin(), tracings.end());
    VeTest::TempDir folder;
    for (const std::filesystem::path& tracing : tracings)
    {
        SWCP::Graph graph;
        SWCP::Parser parser;
        ASSERT_TRUE(parser.ReadSWCFromFile(tracing.c_str(), graph)) << tracing;
        SWCManager m;
        std::map<int64_t, int64_t> ours;
        for (const SWCP::Vertex& v : graph.vertices)
        {
            glm::vec3 at(float(v.x), float(v.y), float(v.z));
            ours[v.id] = m.InsertPoint(at, v.radius, v.type);
        }
        for (const SWCP::Edge& e : graph.edges)
            ASSERT_TRUE(m.InsertEdge(ours[e.idChild], ours[e.idParent]));
        const int64_t soma = graph.vertices.front().id;
        m.SetShollOrigin(ours[soma]);
        for (const char* spacing : {"10", "3.7"})
        {
            m.SetShollRadius(std::stof(spacing));
            m.ComputeShollAnalysis("um", nullptr);
            const std::string table = TakeShollTable(sandbox);
            const std::filesystem::path expected = folder.Path() / "expected.csv";
            ASSERT_TRUE(SWCTest::RunReference(
                "sholl_reference.py",
                {tracing.string(), std::to_string(soma), spacing, "um", expected.string()},
                folder.Path() / "python.log"))
                << tracing;
            std::ifstream in(expected, std::ios::binary);
            const std::string peer((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(table, peer) << tracing << ", spacing " << spacing;
            if (tracing.filename().string().rfind("Scnn1a", 0) == 0 && spacing[0] == '1')
            {
                EXPECT_EQ(Access::ShollShellCount(m), 38);
                EXPECT_NE(table.find("# Total Intersections: 315\r\n"), std::string::npos);
            }
        }
    }
}

TEST(SWCManagerSholl, TheNextCapturedFrameIsSavedBesideTheTableOnce)
{
    ShollSetup setup({0.0f, 15.0f}, 10.0f);
    SWCManager& m = setup.m;
    const VeTest::EngineSandbox& sandbox = setup.sandbox;
    CaptureManager capture(nullptr);
    m.ComputeShollAnalysis("um", &capture);
    ASSERT_TRUE(capture.GetIsThumbnailCapture());
    const auto receiver =
        std::dynamic_pointer_cast<CallbackCaptureReciever>(capture.GetCaptureReceiver());
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->GetSize(), glm::ivec2(1024, 1024));
    EXPECT_FALSE(receiver->IsAlphaNeeded());
    const std::string table = TakeShollTable(sandbox);
    ASSERT_FALSE(table.empty());

    const Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(300, 200, 1));
    receiver->PushFrame(frame);
    EXPECT_FALSE(capture.GetIsThumbnailCapture());
    receiver->PushFrame(frame);
    TaskManager::GetInstance().WaitForAll();
    const std::filesystem::path documents =
        Qe::FileSystem::GetAbsolutePath("sholl.png", Qe::Location::Documents).parent_path();
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(documents))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].filename().string().rfind("sholl_", 0), 0u);
    // A PNG of 1024 x 1024: the width and height of its header chunk.
    std::ifstream in(pictures[0], std::ios::binary);
    std::string header(24, '\0');
    in.read(header.data(), 24);
    EXPECT_EQ(header.substr(1, 3), "PNG");
    EXPECT_EQ(header.substr(16, 8), std::string("\0\0\x04\0\0\0\x04\0", 8));
}
