// The two small imports of the skeleton manager: DizodEziru neurons and voltage series.
#include "SkeletonFilesTestSupport.h"
#include "foundation/swcmanager/files/DizodEziruReader.h"
#include "foundation/swcmanager/files/VoltageSeries.h"

#include <filesystem>

using namespace SkeletonFiles;

namespace
{
std::string Sample(int number, int parent, int type = 2, float x = 5900.0f)
{
    return "{\"sampleNumber\": " + std::to_string(number) +
           ", \"parentNumber\": " + std::to_string(parent) +
           ", \"structureIdentifier\": " + std::to_string(type) + ", \"x\": " + std::to_string(x) +
           ", \"y\": 4001, \"z\": 6802}";
}

std::string Axon()
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "[" + Sample(1, -1) + ", " + Sample(2, 1) + ", " + Sample(3, 2) + "]";
#pragma GCC diagnostic pop
}

std::vector<int64_t> Ids(const SWCP::Graph& graph)
{
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : graph.vertices)
        ids.push_back(v.id);
    return ids;
}
} // namespace

TEST(DizodEziruReader, NeuronsBecomeOneSkeletonWhoseIdsNeverRepeat)
{
    const std::string neuron =
        "{\"soma\": {\"x\": 5901, \"y\": 4000, \"z\": 6800}, \"axon\": " + Axon() + "}";
    const Ve::Result<SWCP::Graph> one =
        ReadDizodEziruJSON("// a comment\n{\"neurons\": [" + neuron + "]}");
    ASSERT_TRUE(one) << one.Reason();
    // The soma takes the id after the samples' (the axon comes first: names in order).
    EXPECT_EQ(Ids(*one), (std::vector<int64_t>{1, 2, 3, 4}));
    ASSERT_EQ(one->edges.size(), 2u);
    EXPECT_EQ(one->edges[1].idParent, 2);
    EXPECT_EQ(one->edges[1].idChild, 3);
    const SWCP::Vertex& sample = one->vertices[0];
    EXPECT_EQ(glm::dvec3(sample.x, sample.y, sample.z), glm::dvec3(0, 1, 2));
    EXPECT_EQ(sample.radius, 10.0f);
    EXPECT_EQ(sample.type, 2);
    const SWCP::Vertex& soma = one->vertices[3];
    EXPECT_EQ(glm::dvec3(soma.x, soma.y, soma.z), glm::dvec3(1, 0, 0));
    EXPECT_EQ(soma.radius, 22.0f);
    EXPECT_EQ(soma.type, 1);

    // Two neurons: the second's samples follow the first soma.
    const Ve::Result<SWCP::Graph> two =
        ReadDizodEziruJSON("{\"neurons\": [" + neuron + ", " + neuron + "]}");
    ASSERT_TRUE(two) << two.Reason();
    EXPECT_EQ(Ids(*two), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(two->edges[2].idParent, 5);

    // Dendrites take radius 14 and follow the axon; other members, in any letter case, are
    // left alone; a missing parent number is 0, which links to the id before the array.
    const Ve::Result<SWCP::Graph> mixed = ReadDizodEziruJSON(
        "{\"neurons\": [{\"Axon\": " + Axon() +
        ", \"dendrite\": [{\"sampleNumber\": 1}], \"axon\": " + Axon() + ", \"extra\": 7}]}");
    ASSERT_TRUE(mixed) << mixed.Reason();
    EXPECT_EQ(Ids(*mixed), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(mixed->vertices[3].radius, 14.0f);
    EXPECT_EQ(mixed->edges.back().idParent, 3);

    const Ve::Result<SWCP::Graph> none = ReadDizodEziruJSON("{\"name\": \"x\"}");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->vertices.empty());
}

TEST(DizodEziruReader, TextThatIsNotTheFormatIsRefusedWithItsReason)
{
    const struct
    {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "not JSON"},
        {"{\"neurons\": [", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"neurons\": {\"axon\": []}}", "\"neurons\" is not a list"},
        {"{\"neurons\": [3]}", "a neuron is not an object"},
        {"{\"neurons\": [{\"axon\": 3}]}", "not a list"},
        {"{\"neurons\": [{\"axon\": [7]}]}", "a sample is not an object"},
        {"{\"neurons\": [{\"axon\": [{\"sampleNumber\": \"one\"}]}]}",
         "\"sampleNumber\" is not a whole number"},
        {"{\"neurons\": [{\"axon\": [{\"sampleNumber\": 1.5}]}]}",
         "\"sampleNumber\" is not a whole number"},
        {"{\"neurons\": [{\"axon\": [{\"sampleNumber\": 1e12}]}]}",
         "\"sampleNumber\" is not a whole number"},
        {"{\"neurons\": [{\"axon\": [{\"x\": [1]}]}]}", "\"x\" is not a number"},
        {"{\"neurons\": [{\"soma\": 5}]}", "a soma is not an object"},
    };
    for (const auto& c : cases)
    {
        const Ve::Result<SWCP::Graph> read = ReadDizodEziruJSON(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.Reason().find(c.reason), std::string::npos)
            << c.text << ": " << read.Reason();
    }
}

TEST(VoltageSeries, EachLineMapsEveryNodeToItsValue)
{
    SkeletonFilesTest::Folder folder;
    std::filesystem::create_directory(folder / "v");
    folder.Write("v/7.txt", "1.5\n-2\n3\n");
    folder.Write("v/12.txt", "0.25\r\n4e1\r\n-7.5");
    VoltageSeries series;
    series.lines.resize(5);
    series.lines[4][99] = 1.0f;
    ASSERT_TRUE(ReadVoltageFolder(folder / "v", series));
    ASSERT_EQ(series.lines.size(), 5u);
    EXPECT_EQ(series.lines[0], (std::map<int32_t, float>{{7, 1.5f}, {12, 0.25f}}));
    EXPECT_EQ(series.lines[1], (std::map<int32_t, float>{{7, -2.0f}, {12, 40.0f}}));
    EXPECT_EQ(series.lines[2], (std::map<int32_t, float>{{7, 3.0f}, {12, -7.5f}}));
    EXPECT_EQ(series.lines[4], (std::map<int32_t, float>{{99, 1.0f}}));
    EXPECT_EQ(series.minimum, -7.5f);
    EXPECT_EQ(series.maximum, 40.0f);

    // A name that is no number, a line that is no value, a missing folder: nothing changes.
    const VoltageSeries before = series;
    folder.Write("v/7.txt", "9\n9\n9\n");
    for (const auto& [file, text] : std::vector<std::pair<std::string, std::string>>{
             {"v/notes.txt", "1\n"}, {"v/8.txt", "1\n\n2\n"}, {"v/9.txt", "1 2\n"}})
    {
        const auto path = folder.Write(file, text);
        const Ve::Status read = ReadVoltageFolder(folder / "v", series);
        EXPECT_FALSE(read) << file;
        EXPECT_NE(read.Reason().find(path.string()), std::string::npos) << read.Reason();
        EXPECT_EQ(series.lines, before.lines) << file;
        std::filesystem::remove(path);
    }
    EXPECT_FALSE(ReadVoltageFolder(folder / "none", series));
    EXPECT_EQ(series.lines, before.lines);
}
