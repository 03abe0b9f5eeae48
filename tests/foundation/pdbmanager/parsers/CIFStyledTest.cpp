#include "foundation/pdbmanager/parsers/CIFTestSupport.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
std::string Conform(const char* name, const char* version)
{
    return std::string("data_x\n_audit_conform.dict_name ") + name +
           "\n_audit_conform.dict_version " + version + "\n#\n";
}

const char* kAtoms = "loop_\n"
                     "_atom_site.id\n"
                     "_atom_site.label_atom_id\n"
                     "_atom_site.Cartn_x\n"
                     "1 N    1.000\n"
                     "2 CA   22.50\n"
                     "3 \"O'\" -3.25\n"
                     "#\n";

std::vector<std::string> Read(const std::string& text, bool* fixed = nullptr,
                              bool* styled = nullptr)
{
    CIFTest::ValueCollector collector({"atom_site"}, true);
    collector.ParseBuffer(text.c_str());
    if (fixed)
        *fixed = !collector.fixedWidthTables.empty();
    if (styled)
        *styled = CIFTokenizerTestAccess::Styled(collector);
    return collector.lines;
}
} // namespace

TEST(CIFStyled, DictionaryDeclarationSwitchesTheFixedColumnsOn)
{
    struct Case
    {
        std::string header;
        bool fixed;
    };
    const Case cases[] = {
        {Conform("mmcif_pdbx.dic", "5.0"), true},
        {Conform("mmcif_pdbx.dic", "4.0"), false},
        {"data_x\n_audit_conform.dict_name mmcif_pdbx.dic\n#\n", false},
        {Conform("MMCIF_PDBX.DIC", "5.0"), false},
        {"data_x\n_audit_syntax.case_sensitive_flag Y\n_audit_syntax.fixed_width "
         "'ATOM_SITE other'\n#\n",
         true},
        // Without the case flag the styled flag goes off again.
        {Conform("mmcif_pdbx.dic", "5.0") + "_audit_syntax.fixed_width atom_site\n#\n", false},
        {"data_x\n", false},
    };
    const std::vector<std::string> reference = Read(std::string("data_x\n") + kAtoms);
    ASSERT_EQ(reference.size(), 9u);
    EXPECT_EQ(reference[7], "atom_site\t2\t1\tO'");
    for (const Case& c : cases)
    {
        bool fixed = false;
        EXPECT_EQ(Read(c.header + kAtoms, &fixed), reference) << c.header;
        EXPECT_EQ(fixed, c.fixed) << c.header;
    }
}

TEST(CIFStyled, RowsThatLeaveTheColumnsAreReadByTokens)
{
    const std::string header = Conform("mmcif_pdbx.dic", "5.0");
    const std::string reference = "data_x\n" + std::string(kAtoms);
    const std::vector<std::string> expected = Read(reference);
    struct Case
    {
        std::string atoms;
        bool fixed;
    };
    const Case cases[] = {
        // The first row goes on to the next line: the whole table by tokens.
        {"loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n1 N\n 1.000\n"
         "2 CA   22.50\n3 \"O'\" -3.25\n#\n",
         false},
        // A later row shifted, one shorter, one longer, one without the comment after it.
        {"loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n1 N    1.000\n"
         "2 CA 22.50\n3 \"O'\" -3.25\n#\n",
         true},
        {"loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n1 N    1.000\n"
         "2 CA   22.50\n3 \"O'\" -3.25",
         true},
        {"loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n1 N    1.000\n"
         "2 CA   22.50\n3 \"O'\"  -3.25\n_next.item 1\n",
         true},
    };
    for (const Case& c : cases)
    {
        bool fixed = false;
        const std::vector<std::string> lines = Read(header + c.atoms, &fixed);
        EXPECT_EQ(lines, expected) << c.atoms;
        EXPECT_EQ(fixed, c.fixed) << c.atoms;
    }
}

TEST(CIFStyled, QuotedAndShortValuesArriveWithoutQuotesOrPadding)
{
    bool fixed = false;
    const std::vector<std::string> lines =
        Read(Conform("mmcif_pdbx.dic", "5.279") +
                 "loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.type_symbol\n"
                 "1 'C1*'  C \n2 N      N \n#\n",
             &fixed);
    EXPECT_TRUE(fixed);
    const std::vector<std::string> expected = {"atom_site\t0\t0\t1", "atom_site\t0\t1\tC1*",
                                               "atom_site\t0\t2\tC", "atom_site\t1\t0\t2",
                                               "atom_site\t1\t1\tN", "atom_site\t1\t2\tN"};
    EXPECT_EQ(lines, expected);
}

TEST(CIFStyled, AnIndentedRowAfterACommentLosesTheStyling)
{
    try
    {
        Read(Conform("mmcif_pdbx.dic", "5.0") +
             "loop_\n_atom_site.id\n_atom_site.label_atom_id\n1 N\n2 C\n#\n  3 O\n#\n");
        ADD_FAILURE();
    }
    catch (const std::runtime_error& failure)
    {
        EXPECT_STREQ(failure.what(), "PDBx/mmCIF styling lost near line 11");
    }
}

TEST(CIFStyled, StyledFilesPassOverUnwantedTextByLineStarts)
{
    // Unwanted tables, a text field holding a line that looks like a data name, and a
    // second data block: what follows is still found.
    const std::string text = Conform("mmcif_pdbx.dic", "5.0") +
                             "loop_\n_other.a\n_other.b\n1\n;\n_atom_site.id fake\n;\n3 4\n#\n"
                             "_note.text\n;\nloop_\n;\n#\n" +
                             kAtoms + "data_y\n" + kAtoms;
    CIFTest::ValueCollector collector({"atom_site"}, true);
    collector.ParseBuffer(text.c_str());
    EXPECT_EQ(collector.lines.size(), 18u);
    EXPECT_EQ(collector.fixedWidthTables.size(), 2u);
    EXPECT_THROW(
        collector.ParseBuffer(
            (Conform("mmcif_pdbx.dic", "5.0") + "loop_\n_other.a\n1\n;\nunclosed\n").c_str()),
        std::runtime_error);
}
