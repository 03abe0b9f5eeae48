#include "foundation/pdbmanager/parsers/CIFTestSupport.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "support/ProjectPaths.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace
{
bool RunCifReference(const std::filesystem::path& folder)
{
    const std::string command =
        "timeout 120 /usr/bin/python3 '" + (VE_TEST_SOURCE_DIR / "cif_reference.py").string() +
        "' '" + folder.string() + "' > '" + (folder / "python.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a parse of the text throws, or "" when it succeeds.
std::string FailureOf(const std::string& text, const std::vector<std::string>& categories)
{
    CIFTest::ValueCollector collector(categories);
    try
    {
        collector.ParseBuffer(text.c_str());
    }
    catch (const std::exception& failure)
    {
        return failure.what();
    }
    return "";
}

const std::vector<std::string> kRealCategories = {
    "atom_site", "struct_conn",          "entity_poly",     "struct",
    "citation",  "audit_author",         "exptl",           "refine",
    "entity",    "pdbx_database_status", "struct_keywords",
};
} // namespace

TEST(CIFTokenizer, ValuesMatchGemmi)
{
    struct Text
    {
        const char* name;
        std::string text;
        std::vector<std::string> categories;
    };
    const Text texts[] = {
        {"quotes", "data_x\n_a.b 'it's'\n_a.c \"say \"hi\"\"\n_a.d x;y\n_a.f x#y\n", {"a"}},
        {"textfields",
         "data_x\n_a.b\n;\nfirst\n second\n;\n_a.c\n;one "
         "line\n;\nloop_\n_b.x\n_b.y\n;multi\nline\n; "
         "after\n? .\n'?' '.'\n",
         {"a", "b"}},
        {"keywords",
         "#\\#CIF_1.1 comment\nData_X\nLOOP_\n_c.k\n_c.v\n1 2 3 4\n# note\n_d.a 5 _d.b 6\n",
         {"c", "d"}},
        {"unwanted",
         "data_x\nloop_\n_u.a\n;skipped\n;\n'q' \"r\"\n_w.x 1\n_w.y 'two words'\n",
         {"w"}},
        {"crlf", "data_x\r\nloop_\r\n_e.a\r\n_e.b\r\n1 'x y'\r\n3 4\r\n", {"e"}},
    };
    VeTest::TempDir folder;
    std::ofstream listing(folder / "decompress.txt");
    for (const char* file : {"1A8O.cif.gz", "4ZHL.cif.gz", "1LCD.cif.gz", "2XHE.cif.gz"})
        listing << (MoleculeTest::kBiopythonPdb / file).string() << "\n";
    listing.close();
    std::vector<std::pair<std::string, std::vector<std::string>>> inputs;
    for (const Text& t : texts)
    {
        MoleculeTest::WriteText(folder / (std::string(t.name) + ".cif"), t.text);
        inputs.emplace_back(t.name, t.categories);
    }
    for (const char* name : {"1A8O", "4ZHL", "1LCD", "2XHE"})
        inputs.emplace_back(name, kRealCategories);
    for (const auto& [name, categories] : inputs)
    {
        std::ofstream out(folder / (name + ".categories"));
        for (const std::string& category : categories)
            out << category << "\n";
    }
    ASSERT_TRUE(RunCifReference(folder.Path())) << ReadAll(folder / "python.log");

    for (const auto& [name, categories] : inputs)
    {
        for (bool styling : {false, true})
        {
            CIFTest::ValueCollector collector(categories, styling);
            collector.ParseFile((folder / (name + ".cif")).string());
            std::vector<std::string> ours = collector.lines;
            std::vector<std::string> theirs = ReadLines(folder / (name + ".values"));
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
            std::vector<std::string> missing;
            std::vector<std::string> extra;
            std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                                std::back_inserter(missing));
            std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                                std::back_inserter(extra));
            EXPECT_TRUE(missing.empty() && extra.empty())
                << name << (styling ? " styled" : "") << ": " << missing.size() << " missing ("
                << (missing.empty() ? "" : missing[0]) << "), " << extra.size() << " extra ("
                << (extra.empty() ? "" : extra[0]) << ")";
            EXPECT_FALSE(ours.empty()) << name;
            // 2XHE declares the PDBx dictionary 5.279: its coordinates take the fixed columns.
            if (name == "2XHE" && styling)
            {
                EXPECT_EQ(collector.fixedWidthTables, std::vector<std::string>{"atom_site"});
            }
        }
    }
}

TEST(CIFTokenizer, MalformedInputsFailAtTheirLine)
{
    struct Bad
    {
        std::string text;
        const char* message;
        int line;
        // The line gemmi reports for the same input; 0 where gemmi reports another place,
        // -1 where it accepts what this reader refuses (a closing quote at the very end,
        // a text field in a block without a name, global_, a loop over two categories).
        int gemmiLine;
    };
    const Bad bad[] = {
        {"data_x\n_a.b 'unterminated\n", "unterminated string", 2, 2},
        {"data_x\n_a.b \"x\n", "unterminated string", 2, 2},
        {"data_x\n_a.b 'end'", "unterminated string", 2, -1},
        {"data_x\n1\n", "unexpected data value", 2, 2},
        {"data_x\r\n\r\n1\r\n", "unexpected data value", 3, 3},
        {"data_x\r\r1\r", "unexpected data value", 3, 0},
        {";text\n;\n", "string outside of data block", 1, 1},
        {"data_\n_a.b\n;text\n;\n", "string outside of data block", 3, -1},
        {"data_x\n_a.b\n;abc\n", "incomplete multiline data value", 3, 0},
        {"data_x\nstop_\n", "unexpected stop_ keyword", 2, 2},
        {"data_x\n[\n", "left square bracket is illegal outside of quotes in CIF 1.1", 2, 2},
        {"data_x\n  ]\n", "right square bracket is illegal outside of quotes in CIF 1.1", 2, 0},
        {"data_x\nsave_\n", "unexpected save_ keyword", 2, 2},
        {"data_x\nglobal_\n", "unexpected global_ keyword", 2, -1},
        {"data_x\nloop_ 1\n", "expected data name after loop_, not data value", 2, 2},
        {"data_x\nloop_\n_a.b\n_c.d\n1 2\n", "loop_ may only be for one category", 4, -1},
        {"data_x\nloop_\n_a.b\n_A.c\n1 2\n", "loop_ may only be for one category", 4, -1},
        {"data_x\n_a.b\n", "expected data value after data name, not End of input", 3, 0},
        {"data_x\nloop_\n_a.b\n_a.c\n1 2\n3\nloop_\n_z.q\n1\n",
         "not enough data values, found loop_ keyword", 7, 0},
    };
    VeTest::TempDir folder;
    for (size_t i = 0; i < std::size(bad); ++i)
        MoleculeTest::WriteText(folder / ("case" + std::to_string(i) + ".bad"), bad[i].text);
    ASSERT_TRUE(RunCifReference(folder.Path())) << ReadAll(folder / "python.log");
    for (size_t i = 0; i < std::size(bad); ++i)
    {
        const Bad& b = bad[i];
        const std::string expected =
            std::string(b.message) + " near line " + std::to_string(b.line);
        EXPECT_EQ(FailureOf(b.text, {"a"}), expected) << b.text;
        const auto gemmi = ReadLines(folder / ("case" + std::to_string(i) + ".gemmi"));
        ASSERT_EQ(gemmi.size(), 1u);
        if (b.gemmiLine < 0)
        {
            EXPECT_EQ(gemmi[0], "accepted") << b.text;
            continue;
        }
        EXPECT_NE(gemmi[0], "accepted") << b.text;
        if (b.gemmiLine > 0)
        {
            EXPECT_EQ(gemmi[0], "line " + std::to_string(b.gemmiLine)) << b.text;
        }
    }
}

TEST(CIFTokenizer, EmptyInputsRunNoCallback)
{
    for (const char* text : {"", "# only a comment\n#\n", "data_x\n"})
    {
        CIFTest::ValueCollector collector({"a"});
        EXPECT_NO_THROW(collector.ParseBuffer(text));
        EXPECT_TRUE(collector.order.empty());
    }
    CIFTest::ValueCollector collector({"missing"});
    collector.ParseBuffer("data_x\n_a.b 1\nloop_\n_c.d\n2\n");
    EXPECT_TRUE(collector.order.empty());
}

TEST(CIFTokenizer, KeywordsValuesAndDataBlocks)
{
    CIFTest::ValueCollector collector({"a"});
    collector.ParseBuffer(
        "data_\n_a.v1 loop_x\n_a.v2 global_x\n_a.v3 save\n_a.v4 a\vb\f\n_a.v5 $ref\n");
    const std::vector<std::string> expected = {"a\t0\t0\tloop_x", "a\t0\t1\tglobal_x",
                                               "a\t0\t2\tsave", "a\t0\t3\ta\vb\f", "a\t0\t4\t$ref"};
    EXPECT_EQ(collector.lines, expected);
}

TEST(CIFTokenizer, DependenciesDeferTablesToTheEndOfTheirBlock)
{
    class Ordered : public CIFTokenizer
    {
    public:
        Ordered()
        {
            RegisterCategory("first", [this] { Read("first"); });
            RegisterCategory("second", [this] { Read("second"); }, {"FIRST"});
            RegisterCategory("absent", [this] { Read("absent"); });
            RegisterCategory("third", [this] { Read("third"); }, {"absent"});
        }
        std::vector<std::string> order;

    private:
        void Read(const std::string& name)
        {
            std::string value;
            std::vector<CIFColumnParser> parsers(1);
            parsers[0].column = GetColumn("v", true);
            parsers[0].wantsEnd = true;
            parsers[0].onRange = [&](const char* b, const char* e) { value.assign(b, e); };
            while (ParseRow(parsers))
                order.push_back(name + "=" + value);
        }
    };
    // RegisterCategory refuses a dependency that is not registered yet.
    class Unordered : public CIFTokenizer
    {
    public:
        Unordered()
        {
            RegisterCategory("b", [] {}, {"a"});
        }
    };
    EXPECT_THROW(Unordered(), std::logic_error);

    Ordered parser;
    EXPECT_THROW(parser.RegisterCategory("x", {}), std::runtime_error);
    parser.ParseBuffer("data_one\nloop_\n_second.v\n2\n3\n_third.v 9\n_first.v 1\n"
                       "data_two\n_second.v 4\n");
    const std::vector<std::string> expected = {"first=1", "second=2", "second=3", "third=9",
                                               "second=4"};
    EXPECT_EQ(parser.order, expected);
}

TEST(CIFTokenizer, ColumnsAndRowsOutsideTablesFail)
{
    class Probe : public CIFTokenizer
    {
    public:
        Probe()
        {
            RegisterCategory("a",
                             [this]
                             {
                                 EXPECT_EQ(GetColumn("B", true), 0);
                                 EXPECT_EQ(GetColumn("zz", false), -1);
                                 try
                                 {
                                     GetColumn("zz", true);
                                 }
                                 catch (const std::runtime_error& failure)
                                 {
                                     missing = failure.what();
                                 }
                                 try
                                 {
                                     ParseBuffer("data_y\n");
                                 }
                                 catch (const std::runtime_error& failure)
                                 {
                                     nested = failure.what();
                                 }
                             });
        }
        std::string missing;
        std::string nested;
    };
    Probe probe;
    probe.ParseBuffer("data_x\n_a.b 1\n");
    EXPECT_EQ(probe.missing, "Missing column 'zz' near line 3");
    EXPECT_EQ(probe.nested, "Already parsing near line 3");
    try
    {
        probe.GetColumn("b", false);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& failure)
    {
        EXPECT_STREQ(failure.what(), "must be parsing a table before getting a column position");
    }
    // A failed parse leaves the tokenizer ready for another.
    EXPECT_THROW(probe.ParseBuffer("data_x\n1\n"), std::runtime_error);
    probe.ParseBuffer("data_x\n_a.b 2\n");
}

TEST(CIFTokenizer, FilesAreMappedWithATerminatorAndFailuresNameTheStep)
{
    VeTest::TempDir folder;
    // A file of exactly one page: its mapping has no byte to spare.
    std::string text = "data_x\nloop_\n_a.v\n";
    while (text.size() < 4095)
        text += "7\n";
    text.resize(4094);
    text += "88";
    MoleculeTest::WriteText(folder / "page.cif", text);
    CIFTest::ValueCollector collector({"a"});
    collector.ParseFile((folder / "page.cif").string());
    ASSERT_FALSE(collector.lines.empty());
    EXPECT_EQ(collector.lines.back().substr(collector.lines.back().rfind('\t') + 1), "88");
    try
    {
        collector.ParseFile((folder / "absent.cif").string());
        ADD_FAILURE();
    }
    catch (const std::runtime_error& failure)
    {
        EXPECT_STREQ(failure.what(), "opening file for reading: No such file or directory");
    }
    EXPECT_THROW(collector.ParseFile(folder.Path().string()), std::runtime_error);
}
