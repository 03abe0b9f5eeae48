#include "foundation/swcmanager/graph/SWCParser.h"
#include "foundation/swcmanager/graph/detail/SWCNumbers.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using SWCP::Graph;
using SWCP::Parser;

namespace
{
struct Row
{
    int64_t id;
    int32_t type;
    double x, y, z;
    float radius;
    int64_t parent;
};

// The graph's rows with the parent each vertex was read with (-1 for a root).
std::vector<Row> Rows(const Graph& graph)
{
    std::vector<Row> rows;
    size_t edge = 0;
    for (const SWCP::Vertex& v : graph.vertices)
    {
        int64_t parent = -1;
        if (edge < graph.edges.size() && graph.edges[edge].idChild == v.id)
            parent = graph.edges[edge++].idParent;
        rows.push_back({v.id, v.type, v.x, v.y, v.z, v.radius, parent});
    }
    return rows;
}
} // namespace

TEST(SWCParser, ReadsRecordsCommentsAndLineEnds)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t vertices;
        std::vector<int64_t> roots;
        std::vector<std::string> meta;
    };
    const Case cases[] = {
        {"empty", "", 0, {}, {}},
        {"blank lines", " \n\t\r\n\r", 0, {}, {}},
        {"comments only", "# a\n#b c\r\n#", 0, {}, {" a", "b c", ""}},
        {"one root, no final break", "1 1 0 0 0 1 -1", 1, {1}, {}},
        {"LF", "#h\n1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n", 2, {1}, {"h"}},
        {"CR", "1 1 0 0 0 1 -1\r2 3 1 0 0 1 1\r", 2, {1}, {}},
        {"CRLF and tabs", "1\t1\t0\t0\t0\t1\t-1\r\n  2  3   1 0 0 1 1\r\n", 2, {1}, {}},
        {"comment after a record", "1 1 0 0 0 1 -1 # soma\n", 1, {1}, {" soma"}},
    };
    for (const Case& c : cases)
    {
        Parser parser;
        Graph graph;
        EXPECT_TRUE(parser.ReadSWC(c.text.c_str(), graph)) << c.name;
        EXPECT_EQ(graph.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(graph.rootIDs, c.roots) << c.name;
        EXPECT_EQ(graph.meta, c.meta) << c.name;
        EXPECT_EQ(graph.edges.size(), c.vertices - c.roots.size()) << c.name;
        EXPECT_EQ(parser.GetErrorMessage(), "") << c.name;
    }
}

TEST(SWCParser, ReadsNumbersAsTheCLocaleDoesWithDecimalIntegers)
{
    Parser parser;
    Graph graph;
    const std::string text = "010 4294967297 +1.5 -0x1p3 1e400 2.5 -1\n"
                             "9007199254740993 -2 nan inf -0 1e-50 010\n"
                             "-9223372036854775808 7 .5 5. 0 3.4028235e38 -1\n";
    ASSERT_TRUE(parser.ReadSWC(text.c_str(), graph)) << parser.GetErrorMessage();
    const std::vector<Row> rows = Rows(graph);
    ASSERT_EQ(rows.size(), 3u);
    // Zero-padded ids are decimal; the type keeps its low 32 bits.
    EXPECT_EQ(rows[0].id, 10);
    EXPECT_EQ(rows[0].type, 1);
    EXPECT_EQ(rows[0].x, 1.5);
    EXPECT_EQ(rows[0].y, -8.0);
    EXPECT_EQ(rows[0].z, std::numeric_limits<double>::infinity());
    EXPECT_EQ(rows[0].radius, 2.5f);
    // 64-bit ids survive exactly, parents included.
    EXPECT_EQ(rows[1].id, 9007199254740993);
    EXPECT_EQ(rows[1].parent, 10);
    EXPECT_TRUE(std::isnan(rows[1].x));
    EXPECT_EQ(rows[1].y, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::signbit(rows[1].z));
    EXPECT_EQ(rows[1].radius, 0.0f);
    EXPECT_EQ(rows[2].id, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(rows[2].x, 0.5);
    EXPECT_EQ(rows[2].y, 5.0);
    // Just above the float range, yet still rounding to its largest value.
    EXPECT_EQ(rows[2].radius, std::numeric_limits<float>::max());
    EXPECT_EQ(graph.rootIDs, (std::vector<int64_t>{10, std::numeric_limits<int64_t>::min()}));
}

// Each malformed text keeps the records before the failing one, returns false and
// reports the failing line; a record never takes its fields from the next line.
TEST(SWCParser, MalformedRecordsStopWithTheirLineAndReason)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t kept;
        std::string errors;
    };
    const std::string wrongType =
        "wrong coordinates. You need to specify type as an integer value.\n";
    const std::string wrongXYZ =
        "wrong coordinates. You need to specify coordinates as three double values.\n";
    const std::string wrongRadius =
        "wrong radius. You need to specify a radius as a float value.\n";
    const std::string wrongParent =
        "wrong parent. You need to specify an id of a perent, or -1 if there is no parent.\n";
    const Case cases[] = {
        {"letter in type", "1 1 0 0 0 1 -1\n2 a 0 0 0 1 1\n", 1,
         "Error at line: 2, " + wrongType + "Error at line: 2, unexpected symbol:a\n"},
        {"letter in x", "1 1 x 0 0 1 -1\n", 0,
         "Error at line: 1, " + wrongXYZ + "Error at line: 1, unexpected symbol:x\n"},
        {"line begins with a letter", "#c\r\n\r\nabc\n", 0,
         "Error at line: 3, unexpected symbol:a\n"},
        {"missing parent at the end", "1 1 0 0 0 1 -1\n2 3 0 0 0 1", 1,
         "Error at line: 2, " + wrongParent},
        {"parent on the next line", "1 1 0 0 0 1\n-1\n", 0,
         "Error at line: 1, " + wrongParent + "Error at line: 1, unexpected symbol:\\n\n"},
        {"radius missing, next row below", "1 1 0 0 0\r\n2 1 0 0 0 1 1\r\n", 0,
         "Error at line: 1, " + wrongRadius + "Error at line: 1, unexpected symbol:\\r\n"},
        {"hexadecimal id", "0x10 1 0 0 0 1 -1\n", 0,
         "Error at line: 1, " + wrongType + "Error at line: 1, unexpected symbol:x\n"},
        {"extra column starts a record", "1 1 0 0 0 1 -1 5\n", 1,
         "Error at line: 1, " + wrongType + "Error at line: 1, unexpected symbol:\\n\n"},
        {"id beyond 64 bits", "9223372036854775808 1 0 0 0 1 -1\n", 0,
         "Error at line: 1, unexpected symbol:9\n"},
        {"two signs", "1 1 +-1 0 0 1 -1\n", 0,
         "Error at line: 1, " + wrongXYZ + "Error at line: 1, unexpected symbol:+\n"},
        // Bytes from 0x7F up are given as they stand: the first byte of a UTF-8 letter.
        {"line begins with a UTF-8 letter", "1 1 0 0 0 1 -1\n\xC3\xA9\n", 1,
         "Error at line: 2, unexpected symbol:\xC3\n"},
        {"delete in the type", "1 \x7F 0 0 0 1 -1\n", 0,
         "Error at line: 1, " + wrongType + "Error at line: 1, unexpected symbol:\x7F\n"},
    };
    for (const Case& c : cases)
    {
        Parser parser;
        Graph graph;
        VeTest::LogCapture log;
        EXPECT_FALSE(parser.ReadSWC(c.text.c_str(), graph)) << c.name;
        EXPECT_EQ(graph.vertices.size(), c.kept) << c.name;
        EXPECT_EQ(parser.GetErrorMessage(), c.errors) << c.name;
        EXPECT_TRUE(log.Contains("SWC text unreadable")) << c.name;
    }
}

TEST(SWCParser, SizedTextStopsAtItsEndAndRefusesEmbeddedNul)
{
    Parser parser;
    Graph graph;
    const char text[] = "1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n";
    // The first record alone: the size ends the text before the second.
    EXPECT_TRUE(parser.ReadSWC(text, 15, graph));
    EXPECT_EQ(graph.vertices.size(), 1u);
    // A number cut by the end of the bytes is not read past it.
    EXPECT_FALSE(parser.ReadSWC(text, 13, graph));
    const char withNul[] = "1 1 0 0 0 1 -1\n\0002 1 0 0 0 1 1\n";
    EXPECT_FALSE(parser.ReadSWC(withNul, sizeof withNul - 1, graph));
    EXPECT_EQ(graph.vertices.size(), 1u);
    EXPECT_NE(parser.GetErrorMessage().find("Error at line: 2, unexpected symbol:\\x00\n"),
              std::string::npos);
}

TEST(SWCParser, ErrorsAccumulateAndASecondTextReplacesTheFirst)
{
    Parser parser;
    Graph graph;
    EXPECT_FALSE(parser.ReadSWC("q", graph));
    EXPECT_TRUE(parser.ReadSWC("#x\n5 2 1 2 3 4 -1\n6 2 1 2 3 4 5\n", graph));
    EXPECT_EQ(graph.vertices.size(), 2u);
    EXPECT_TRUE(parser.ReadSWC("7 2 1 2 3 4 -1", graph));
    EXPECT_EQ(graph.vertices.size(), 1u);
    EXPECT_TRUE(graph.edges.empty());
    EXPECT_TRUE(graph.meta.empty());
    EXPECT_EQ(graph.rootIDs, std::vector<int64_t>{7});
    EXPECT_FALSE(parser.ReadSWC("w", graph));
    EXPECT_EQ(parser.GetErrorMessage(),
              "Error at line: 1, unexpected symbol:q\nError at line: 1, unexpected symbol:w\n");
}

TEST(SWCParser, StreamAndFileFormsReadTheWholeText)
{
    VeTest::TempDir dir;
    std::string text = "# many rows\n";
    for (int i = 1; i <= 3000; ++i)
        text += std::to_string(i) + " 3 " + std::to_string(i) + ".25 0 0 0.5 " +
                std::to_string(i - 1 == 0 ? -1 : i - 1) + "\n";
    const std::string path = (dir / "cell.swc").string();
    std::ofstream(path, std::ios::binary) << text;

    Parser parser;
    Graph fromFile, fromStream;
    ASSERT_TRUE(parser.ReadSWCFromFile(path.c_str(), fromFile));
    std::istringstream stream(text);
    ASSERT_TRUE(parser.ReadSWC(stream, fromStream));
    ASSERT_EQ(fromFile.vertices.size(), 3000u);
    EXPECT_EQ(fromStream.vertices.size(), 3000u);
    EXPECT_EQ(fromFile.vertices.back().x, 3000.25);
    EXPECT_EQ(fromFile.edges.size(), 2999u);

    Graph untouched = fromFile;
    const std::string missing = (dir / "missing.swc").string();
    EXPECT_FALSE(parser.ReadSWCFromFile(missing.c_str(), untouched));
    EXPECT_FALSE(parser.ReadSWCFromFile(dir.Path().c_str(), untouched));
    EXPECT_EQ(untouched.vertices.size(), 3000u);
    EXPECT_EQ(parser.GetErrorMessage(), "Error: Can not open file: " + missing + "\n" +
                                            "Error: Can not open file: " + dir.Path().string() +
                                            "\n");
}

// The short path for plain decimals must give the library's correctly rounded value for
// every digit count and point position it takes, and leave the rest to the library.
TEST(SWCParser, PlainDecimalsReadBitForBitAsTheLibraryReadsThem)
{
    std::mt19937_64 random(17);
    for (int i = 0; i < 200000; ++i)
    {
        const int digits = 1 + int(random() % 20);
        const int point = int(random() % (digits + 1));
        std::string text = (random() % 2) ? "-" : "";
        for (int d = 0; d < digits; ++d)
        {
            if (d == point && d > 0)
                text += '.';
            text += char('0' + random() % 10);
        }
        if (random() % 8 == 0)
            text += "e" + std::to_string(int(random() % 40) - 20);
        text += ' ';
        double expected = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(error, std::errc()) << text;
        const char* at = text.data();
        double got = 0.0;
        ASSERT_TRUE(SWCP::Numbers::ReadReal(at, text.data() + text.size(), got)) << text;
        EXPECT_EQ(at, end) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << text;
    }
}
