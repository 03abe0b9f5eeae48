// HOC morphologies: the type names, the sections the writer cuts, its text, and the reader
// that takes that text back.
#include "SkeletonFilesTestSupport.h"
#include "foundation/swcmanager/files/HOCReader.h"
#include "foundation/swcmanager/files/HOCWriter.h"

#include "support/FileContents.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <tuple>

using SkeletonFiles::TypeNames;

namespace
{
const char* const kDefaultTypes =
    "0:undefined;1:soma;2:axon;3:dendrite;4:apical dendrite;5:fork point;6:end point;7:custom";

// Vertices at (id, 0, 0) of type 1 (or the type given), radius 0.5, and the edges.
SWCP::Graph MakeGraph(const std::vector<int64_t>& ids,
                      const std::vector<std::pair<int64_t, int64_t>>& edges,
                      const std::map<int64_t, int32_t>& types = {})
{
    SWCP::Graph graph;
    for (const int64_t id : ids)
        graph.vertices.emplace_back(id, types.count(id) ? types.at(id) : 1, double(id), 0.0, 0.0,
                                    0.5f);
    for (const auto& [parent, child] : edges)
        graph.edges.emplace_back(parent, child);
    return graph;
}

// Each section as its point ids, "3 2 1", parents as "<index>:" before the ids.
std::vector<std::string> Sections(const HOCWriter& writer)
{
    std::map<const HOCSection*, size_t> index;
    for (size_t i = 0; i < writer.GetSections().size(); ++i)
        index[writer.GetSections()[i].get()] = i;
    std::vector<std::string> sections;
    for (const auto& section : writer.GetSections())
    {
        std::string text;
        if (const auto parent = section->parent.lock())
            text = std::to_string(index.at(parent.get())) + ":";
            // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
            // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        for (const SWCP::Vertex& v : section->points)
            text += (text.empty() || text.back() == ':' ? "" : " ") + std::to_string(v.id);
#pragma GCC diagnostic pop
        sections.push_back(text);
    }
    return sections;
}

std::set<std::pair<int64_t, int64_t>> Undirected(const std::vector<SWCP::Edge>& edges)
{
    std::set<std::pair<int64_t, int64_t>> set;
    for (const SWCP::Edge& e : edges)
        set.insert(std::minmax(e.idParent, e.idChild));
    return set;
}
} // namespace

TEST(HOCTypeNames, NamesBecomeVariablesHOCAccepts)
{
    const TypeNames names(kDefaultTypes);
    EXPECT_EQ(names.Names().size(), 8u);
    EXPECT_EQ(names.HOCName(1), "soma");
    EXPECT_EQ(names.HOCName(4), "apical_dendrite");
    EXPECT_EQ(names.HOCName(5), "fork_point");
    EXPECT_EQ(names.HOCName(9), "Unknown");
    int32_t type = -1;
    EXPECT_TRUE(names.FindHOCName("apical_dendrite", type));
    EXPECT_EQ(type, 4);
    EXPECT_FALSE(names.FindHOCName("Soma", type));

    const TypeNames odd(";;1:objref;;2:3d cell:x;7;x:y;8:sections;9:Unknown;10:d\xC3\xA9ndrite;");
    EXPECT_EQ(odd.HOCName(1), "type_objref");
    EXPECT_EQ(odd.HOCName(2), "type_3d_cell");
    EXPECT_EQ(odd.HOCName(8), "type_sections");
    EXPECT_EQ(odd.HOCName(9), "type_Unknown");
    EXPECT_EQ(odd.HOCName(10), "d__ndrite");
    EXPECT_EQ(odd.Names().count(7), 0u);
    EXPECT_EQ(TypeNames("3:a;3:b").HOCName(3), "b");
}

TEST(HOCWriter, SectionsEndAtBranchesEndsAndTypeChanges)
{
    const TypeNames names(kDefaultTypes);
    // A chain: one section from the end point of largest id.
    EXPECT_EQ(Sections(HOCWriter(MakeGraph({1, 2, 3}, {{1, 2}, {2, 3}}), names)),
              (std::vector<std::string>{"3 2 1"}));
    // A branch point at 2 ends the section that reaches it; each branch hangs from it,
    // the neighbour of largest id first.
    EXPECT_EQ(Sections(HOCWriter(MakeGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {2, 4}}), names)),
              (std::vector<std::string>{"4 2", "0:3", "0:1"}));
    // A change of type: the first vertex of the new type begins a section of its type.
    EXPECT_EQ(Sections(HOCWriter(
                  MakeGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{1, 3}, {2, 3}}), names)),
              (std::vector<std::string>{"4 3", "0:2 1"}));
    // A loop with a tail: every vertex once, the walk that ends inside the loop kept.
    EXPECT_EQ(Sections(HOCWriter(MakeGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}, {4, 2}}), names)),
              (std::vector<std::string>{"1 2", "0:4 3"}));
    // A pure loop and a single vertex: no end point, yet written.
    EXPECT_EQ(Sections(HOCWriter(MakeGraph({1, 2, 3, 9}, {{1, 2}, {2, 3}, {3, 1}}), names)),
              (std::vector<std::string>{"1 3 2", "9"}));
    // Edges to missing vertices, self loops and repeated edges count for nothing.
    EXPECT_EQ(Sections(HOCWriter(MakeGraph({1, 2}, {{1, 2}, {2, 1}, {2, 2}, {2, 7}}), names)),
              (std::vector<std::string>{"2 1"}));
}

TEST(HOCWriter, TextDeclaresTypesAndRepeatsEachJointInTheChild)
{
    SWCP::Graph graph =
        MakeGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {2, 4}}, {{1, 1}, {2, 3}, {3, 4}, {4, 9}});
    graph.vertices[0] = SWCP::Vertex(1, 1, 1.5, 2.0, 0.25, 0.5f);
    graph.vertices[3] = SWCP::Vertex(4, 9, 1234567.5, -1e-7, 3e38, 1e6f);
    const std::map<int64_t, int64_t> numbering = {{1, 7}, {2, 1}, {3, 2}};
    const std::string text =
        HOCWriter(graph, TypeNames(kDefaultTypes)).Text("brain", numbering, "2024-03-01T09:05:00Z");
    EXPECT_EQ(text, "//  \r\n"
                    "//  Exported from Veltrin:\r\n"
                    "//  \r\n"
                    "//    Project = brain\r\n"
                    "//    Export Timestamp = 2024-03-01T09:05:00Z\r\n"
                    "//  \r\n"
                    "\r\n"
                    "objref soma\r\n"
                    "soma = new SectionList()\r\n"
                    "objref dendrite\r\n"
                    "dendrite = new SectionList()\r\n"
                    "objref apical_dendrite\r\n"
                    "apical_dendrite = new SectionList()\r\n"
                    "objref Unknown\r\n"
                    "Unknown = new SectionList()\r\n"
                    "create sections[4]\r\n"
                    "\r\n"
                    "access sections[0]\r\n"
                    "Unknown.append()\r\n"
                    "sections[0] {\r\n"
                    "\tpt3dadd(1234567.5, -1e-07, 3e+38, 2e+06) // SWC ID = 0\r\n"
                    "}\r\n"
                    "\r\n"
                    // The branch point is a dendrite vertex: a section of its own type.
                    "access sections[1]\r\n"
                    "dendrite.append()\r\n"
                    "connect sections[1](0), sections[0](1)\r\n"
                    "sections[1] {\r\n"
                    "\tpt3dadd(1234567.5, -1e-07, 3e+38, 2e+06) // SWC ID = 0\r\n"
                    "\tpt3dadd(2, 0, 0, 1) // SWC ID = 1\r\n"
                    "}\r\n"
                    "\r\n"
                    "access sections[2]\r\n"
                    "apical_dendrite.append()\r\n"
                    "connect sections[2](0), sections[1](1)\r\n"
                    "sections[2] {\r\n"
                    "\tpt3dadd(2, 0, 0, 1) // SWC ID = 1\r\n"
                    "\tpt3dadd(3, 0, 0, 1) // SWC ID = 2\r\n"
                    "}\r\n"
                    "\r\n"
                    "access sections[3]\r\n"
                    "soma.append()\r\n"
                    "connect sections[3](0), sections[1](1)\r\n"
                    "sections[3] {\r\n"
                    "\tpt3dadd(2, 0, 0, 1) // SWC ID = 1\r\n"
                    "\tpt3dadd(1.5, 2, 0.25, 1) // SWC ID = 7\r\n"
                    "}\r\n"
                    "\r\n");
}

TEST(HOCWriter, AnEmptySkeletonIsAHeaderWithoutSections)
{
    const std::string text = HOCWriter(SWCP::Graph(), TypeNames(kDefaultTypes)).Text("p", {}, "t");
    EXPECT_EQ(text.find("create"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Export Timestamp = t\r\n//  \r\n\r\n")) << text;
}

TEST(HOCReader, ReadsBackWhatTheWriterWroteJointsAndAll)
{
    const SkeletonFilesTest::Folder folder;
    const TypeNames names(kDefaultTypes);
    // A tree with a branch, a change of type and coordinates past a million.
    SWCP::Graph graph = MakeGraph({1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {2, 4}, {4, 5}, {5, 6}},
                                  {{1, 1}, {5, 4}, {6, 4}});
    graph.vertices[2].x = 1234567.5;
    graph.vertices[5].z = -2.5e-7;
    const HOCWriter writer(graph, names);
    const std::filesystem::path path = folder.Write("tree.hoc", writer.Text("p", {}, "t"));

    SWCP::Graph read;
    HOCReader reader(read, names);
    ASSERT_TRUE(reader.Read({path}));
    ASSERT_EQ(read.vertices.size(), graph.vertices.size());
    // Points numbered from 0 in file order, joints not repeated.
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : read.vertices)
        ids.push_back(v.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    // The same tree: map each read point to the written vertex at its place.
    std::map<int64_t, int64_t> written;
    for (const SWCP::Vertex& r : read.vertices)
        for (const SWCP::Vertex& w : graph.vertices)
            if (float(r.x) == float(w.x) && float(r.y) == float(w.y) && float(r.z) == float(w.z))
            {
                written[r.id] = w.id;
                EXPECT_EQ(r.radius, w.radius);
            }
    ASSERT_EQ(written.size(), 6u);
    std::vector<SWCP::Edge> mapped;
    for (const SWCP::Edge& e : read.edges)
        mapped.emplace_back(written.at(e.idParent), written.at(e.idChild));
    EXPECT_EQ(Undirected(mapped), Undirected(graph.edges));
    // Sections in reverse order of the file; each point knows its section.
    ASSERT_EQ(reader.GetSections().size(), writer.GetSections().size());
    EXPECT_EQ(reader.GetSections().front()->index, int32_t(writer.GetSections().size()) - 1);
    for (const auto& [id, section] : reader.GetSectionMapping())
    {
        const auto& sections = reader.GetSections();
        const auto& points = sections[sections.size() - 1 - size_t(section)]->points;
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [&](const SWCP::Vertex& v) { return v.id == id; }));
    }
}

TEST(HOCReader, TypesParentsAndSeveralFiles)
{
    const SkeletonFilesTest::Folder folder;
    const TypeNames names(kDefaultTypes);
    // The connect line names a section defined later: no parent. "Soma" is no known name.
    const std::filesystem::path first =
        folder.Write("a.hoc", "create sections[2]\n"
                              "Soma.append()\n"
                              "connect sections[0](0), sections[1](1)\n"
                              "sections[0] {\n  pt3dadd(0, 0, 0, 2)\n  pt3dadd(1,2,3,4)\n}\n"
                              "apical_dendrite.append()\n"
                              "connect sections[1](0), sections[0](1)\n"
                              "sections[1] { pt3dadd(5, 5, 5, 1) }\n"
                              "sections[1] {\n}\n");
    const std::filesystem::path second = folder.Write(
        "b.hoc", "Soma.append()\nsections[0] {\n\tpt3dadd(9, 9, 9, 1)\n}\nsections[x] {\n}\n");
    SWCP::Graph graph;
    HOCReader reader(graph, names);
    ASSERT_TRUE(reader.Read({first, second}));
    // Reverse order of reading; ids go on over the second file.
    std::vector<std::string> points;
    for (const SWCP::Vertex& v : graph.vertices)
        points.push_back(std::to_string(v.id) + ":" + std::to_string(v.type) + "@" +
                         std::to_string(int(v.x)));
    EXPECT_EQ(points, (std::vector<std::string>{"3:8@9", "2:4@5", "0:8@0", "1:8@1"}));
    EXPECT_EQ(Undirected(graph.edges), (std::set<std::pair<int64_t, int64_t>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(graph.vertices[3].radius, 2.0f);
}

TEST(HOCReader, FilesItCannotReadWholeChangeNothing)
{
    const SkeletonFilesTest::Folder folder;
    const struct
    {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty.hoc", "", "holds no sections"},
        {"comments.hoc", "// nothing\ncreate sections[1]\n", "holds no sections"},
        {"hollow.hoc", "sections[0] {\n}\nsections[1] {}\n", "its sections hold no points"},
        {"nameless.hoc", "sections[\n}", "its sections hold no points"},
        {"open.hoc", "sections[0] {\n\tpt3dadd(0, 0, 0, 1)\n",
         "line 1: the section that begins here is not closed"},
        {"three.hoc", "sections[0] {\n\tpt3dadd(0, 0, 1)\n}\n",
         "line 2: a point needs four numbers"},
        {"word.hoc", "sections[0] {\n\tpt3dadd(0, 0, a, 1)\n}\n",
         "line 2: a point needs four numbers"},
        {"cut.hoc", "sections[0] {\n\tpt3dadd(0, 0, 1, ", "line 2: a point needs four numbers"},
        {"binary.hoc", std::string("sections[0] {\0}", 15), "not a text file"},
        // NEURON's own forms of building a morphology, which this reader does not read.
        {"named.hoc", "create soma, dend[2]\nsoma { pt3dadd(0, 0, 0, 1) }\n",
         "line 1: \"create soma, dend[2]\" (sections of other names)"},
        {"connect.hoc",
         "create sections[2]\nsections[0] { pt3dadd(0, 0, 0, 1) }\n"
         "sections[0] connect sections[1](0), 1\nsections[1] { pt3dadd(1, 0, 0, 1) }\n",
         "line 3: \"sections[0] connect sections[1](0), 1\" (a connect of another form)"},
        {"loose.hoc", "create sections[1]\naccess sections[0]\npt3dadd(0, 0, 0, 1)\n",
         "line 3: \"pt3dadd(0, 0, 0, 1)\" (points outside a sections[i] block)"},
    };
    SWCP::Graph graph = MakeGraph({1}, {});
    for (const auto& c : cases)
    {
        HOCReader reader(graph, TypeNames(kDefaultTypes));
        const Ve::Status read = reader.Read({folder.Write(c.name, c.text)});
        ASSERT_FALSE(read) << c.name;
        EXPECT_NE(read.Reason().find(c.reason), std::string::npos)
            << c.name << ": " << read.Reason();
        EXPECT_NE(read.Reason().find(c.name), std::string::npos) << read.Reason();
        EXPECT_EQ(graph.vertices.size(), 1u);
    }
    HOCReader reader(graph, TypeNames(kDefaultTypes));
    EXPECT_NE(reader.Read({folder / "missing.hoc"}).Reason().find("does not exist"),
              std::string::npos);
    EXPECT_NE(reader.Read({folder.Path()}).Reason().find("is not a file"), std::string::npos);
}

namespace
{
// What NEURON makes of a HOC file: per section list of the default type names, the
// sections it holds and their points ("soma 1 2" for one section of two points), read
// by the simulator itself.
std::string AsNeuronLoadsIt(const SkeletonFilesTest::Folder& folder,
                            const std::filesystem::path& hoc)
{
    const std::filesystem::path probe = folder.Write(
        "probe.hoc", "strdef line\n"
                     "proc list() { local n, p\n"
                     "  n = 0  p = 0\n"
                     "  forsec $o1 { n += 1  p += n3d() }\n"
                     "  printf(\"%s %d %d\\n\", $s2, n, p)\n"
                     "}\n"
                     "if (name_declared(\"soma\")) execute(\"list(soma, \\\"soma\\\")\")\n"
                     "if (name_declared(\"axon\")) execute(\"list(axon, \\\"axon\\\")\")\n"
                     "if (name_declared(\"dendrite\")) "
                     "execute(\"list(dendrite, \\\"dendrite\\\")\")\n"
                     "printf(\"Unknown %d\\n\", name_declared(\"Unknown\"))\n"
                     "quit()\n");
    const std::filesystem::path out = folder / "neuron.txt";
    const std::string command = "cd '" + folder.Path().string() +
                                "' && timeout 60 nrniv -nobanner -nogui '" + hoc.string() + "' '" +
                                probe.string() + "' > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << VeTest::ReadText(out);
    std::string lists;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_of("0123456789") != std::string::npos &&
            line.find("NEURON") == std::string::npos)
            lists += line + "\n";
    return lists;
}
} // namespace

TEST(HOCWriter, NeuronLoadsTheSomaAndEveryTypeWithTheDefaultNamesWhenNoEngineRuns)
{
    const SkeletonFilesTest::Folder folder;
    // A soma (1) with three neurites: dendrites 2-3 and 6, axon 4-5; and a soma of one
    // vertex (11) between two dendrite vertices. No engine runs: the names are the
    // default ones.
    const SWCP::Graph graph =
        MakeGraph({1, 2, 3, 4, 5, 6, 10, 11, 12},
                  {{1, 2}, {2, 3}, {1, 4}, {4, 5}, {1, 6}, {10, 11}, {11, 12}},
                  {{2, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 3}, {10, 3}, {12, 3}});
    const HOCWriter writer(graph, TypeNames::FromSettings());
    const std::filesystem::path hoc = folder.Write("cell.hoc", writer.Text("p", {}, "t"));
    // Two soma sections of one point each (a joint before it where it hangs from a
    // dendrite), two axon points, the dendrites with their joints.
    const std::string loaded = AsNeuronLoadsIt(folder, hoc);
    EXPECT_NE(loaded.find("soma 2 "), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("axon 1 3"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("dendrite 4 "), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("Unknown 0"), std::string::npos) << loaded;

    // Read back, every vertex has the type it was written with.
    SWCP::Graph read;
    HOCReader reader(read, TypeNames::FromSettings());
    ASSERT_TRUE(reader.Read({hoc}));
    std::map<std::tuple<double, double, double>, int32_t> types;
    for (const SWCP::Vertex& v : read.vertices)
        types[{v.x, v.y, v.z}] = v.type;
    ASSERT_EQ(types.size(), graph.vertices.size());
    for (const SWCP::Vertex& v : graph.vertices)
        EXPECT_EQ(types.at({v.x, v.y, v.z}), v.type) << v.id;
}

TEST(HOCReader, NeuronMorphologiesOfOtherFormsAreRefusedWithTheLineAndTheForm)
{
    // The morphology NEURON's package ships as its demonstration (the other forms are
    // rows of the table of files it cannot read whole).
    const std::filesystem::path pyramid = "/usr/share/nrn/demo/pyramid.nrn";
    ASSERT_TRUE(std::filesystem::exists(pyramid));
    SWCP::Graph graph;
    HOCReader reader(graph, TypeNames(kDefaultTypes));
    const Ve::Status read = reader.Read({pyramid});
    ASSERT_FALSE(read);
    EXPECT_NE(read.Reason().find("is a form this reader does not read"), std::string::npos);
    EXPECT_NE(read.Reason().find("line 22: \"create    soma,\\\" (sections of other names)"),
              std::string::npos)
        << read.Reason();
}
