#include "foundation/swcmanager/graph/SWCGenerator.h"
#include "foundation/swcmanager/graph/SWCParser.h"

#include "support/CommaLocale.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using SWCP::Edge;
using SWCP::Generator;
using SWCP::Graph;
using SWCP::Vertex;

namespace
{
Graph Chain(std::vector<Edge> edges)
{
    Graph graph;
    for (int64_t id = 1; id <= 3; ++id)
        graph.vertices.emplace_back(id, 3, double(id), 0.0, 0.0, 1.0f);
    graph.edges = std::move(edges);
    return graph;
}

// Each written row's parent, by id.
std::map<int64_t, int64_t> Parents(const std::string& text)
{
    std::map<int64_t, int64_t> parents;
    std::istringstream rows(text);
    std::string line;
    while (std::getline(rows, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int64_t id = 0, parent = 0;
        double ignored = 0;
        fields >> id >> ignored >> ignored >> ignored >> ignored >> ignored >> parent;
        parents[id] = parent;
    }
    return parents;
}
} // namespace

TEST(SWCGenerator, WritesCommentsThenOneRowPerVertex)
{
    Graph graph;
    graph.meta = {"name cell", "two\nlines"};
    graph.vertices.emplace_back(7, 1, 0.1, -2.5, 1e20, 0.3f);
    graph.vertices.emplace_back(9007199254740993, -4, 1.0 / 3.0, 0.0, -0.0, 1e-9f);
    graph.edges.emplace_back(7, 9007199254740993);
    Generator generator;
    std::string text = "replaced";
    ASSERT_TRUE(generator.Write(text, graph));
    EXPECT_EQ(text, "#name cell\n#two\n#lines\n"
                    " 7 1 0.1 -2.5 1e+20 0.3 -1\n"
                    " 9007199254740993 -4 0.333333333333333 0 -0 1e-09 7\n");
    std::ostringstream stream;
    EXPECT_TRUE(generator.Write(stream, graph));
    EXPECT_EQ(stream.str(), text);
    EXPECT_EQ(generator.GetErrorMessage(), "");
}

// A vertex named child by several edges keeps its first parent; the others are hung
// below it. Parents that would form a cycle are cut so that the rows form a tree, and
// the caller learns it from the result.
TEST(SWCGenerator, SettlesParentsAndCutsCycles)
{
    struct Case
    {
        const char* name;
        std::vector<Edge> edges;
        std::map<int64_t, int64_t> parents;
        bool clean;
        size_t loops;
    };
    const Case cases[] = {
        {"tree", {{1, 2}, {2, 3}}, {{1, -1}, {2, 1}, {3, 2}}, true, 0},
        {"two parents", {{1, 2}, {3, 2}}, {{1, -1}, {2, 1}, {3, 2}}, true, 0},
        {"reversed chain", {{1, 2}, {2, 3}, {3, 2}}, {{1, -1}, {2, 1}, {3, 2}}, false, 1},
        {"same edge twice", {{1, 2}, {1, 2}}, {{1, -1}, {2, 1}, {3, -1}}, false, 1},
        {"three-cycle", {{1, 2}, {2, 3}, {3, 1}}, {{1, -1}, {2, 1}, {3, 2}}, false, 1},
        {"own parent", {{2, 2}}, {{1, -1}, {2, -1}, {3, -1}}, false, 1},
    };
    for (const Case& c : cases)
    {
        Generator generator;
        std::string text;
        EXPECT_EQ(generator.Write(text, Chain(c.edges)), c.clean) << c.name;
        EXPECT_EQ(Parents(text), c.parents) << c.name;
        std::string loops;
        for (size_t i = 0; i < c.loops; ++i)
            loops += "Loop detected!\n";
        EXPECT_EQ(generator.GetErrorMessage(), loops) << c.name;
    }
}

TEST(SWCGenerator, FileRoundTripKeepsEveryField)
{
    VeTest::TempDir dir;
    Graph graph;
    graph.meta = {" source"};
    for (int64_t id = 100; id < 400; ++id)
        graph.vertices.emplace_back(id, int32_t(id % 5), id * 0.125, -id * 1.5, 1234.5678,
                                    float(id) * 0.25f);
    for (int64_t id = 101; id < 400; ++id)
        graph.edges.emplace_back(id - 1 - (id % 3 == 0 ? 1 : 0), id);
    graph.rootIDs = {100};
    const std::string path = (dir / "out.swc").string();
    Generator generator;
    ASSERT_TRUE(generator.WriteToFile(path.c_str(), graph));

    SWCP::Parser parser;
    Graph back;
    ASSERT_TRUE(parser.ReadSWCFromFile(path.c_str(), back));
    EXPECT_EQ(back.meta, graph.meta);
    EXPECT_EQ(back.rootIDs, graph.rootIDs);
    ASSERT_EQ(back.vertices.size(), graph.vertices.size());
    for (size_t i = 0; i < graph.vertices.size(); ++i)
    {
        const Vertex& a = graph.vertices[i];
        const Vertex& b = back.vertices[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        EXPECT_EQ(a.radius, b.radius);
    }
    ASSERT_EQ(back.edges.size(), graph.edges.size());
    for (size_t i = 0; i < graph.edges.size(); ++i)
    {
        EXPECT_EQ(back.edges[i].idParent, graph.edges[i].idParent);
        EXPECT_EQ(back.edges[i].idChild, graph.edges[i].idChild);
    }

    const std::string unwritable = (dir / "no" / "such" / "folder.swc").string();
    EXPECT_FALSE(generator.WriteToFile(unwritable.c_str(), graph));
    EXPECT_EQ(generator.GetErrorMessage(), "Error: Can not open file: " + unwritable + "\n");
}

// A host may switch the process to a locale whose decimal mark is a comma; SWC text keeps
// the point both ways.
TEST(SWCGenerator, TextIgnoresTheProcessLocale)
{
    VeTest::CommaLocale locale;
    if (!locale.Built())
        GTEST_SKIP() << "localedef or the de_DE locale source is missing (Debian package locales)";
    ASSERT_TRUE(locale.Ok());

    Graph graph;
    SWCP::Parser parser;
    const bool read = parser.ReadSWC("1 2 0.5 0x1.8p1 -1.25e2 0.75 -1\n", graph);
    std::string text;
    Generator().Write(text, graph);

    locale.Restore();
    ASSERT_TRUE(read);
    EXPECT_EQ(graph.vertices[0].y, 3.0);
    EXPECT_EQ(text, " 1 2 0.5 3 -125 0.75 -1\n");
}
