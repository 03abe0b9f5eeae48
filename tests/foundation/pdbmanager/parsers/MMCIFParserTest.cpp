#include "foundation/pdbmanager/parsers/MMCIFParser.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "support/LogCapture.h"

#include "support/FileContents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace
{
const char* kHeader = "data_test\n"
                      "loop_\n"
                      "_atom_site.group_PDB\n"
                      "_atom_site.id\n"
                      "_atom_site.type_symbol\n"
                      "_atom_site.label_atom_id\n"
                      "_atom_site.label_asym_id\n"
                      "_atom_site.auth_comp_id\n"
                      "_atom_site.auth_seq_id\n"
                      "_atom_site.pdbx_PDB_ins_code\n"
                      "_atom_site.Cartn_x\n"
                      "_atom_site.Cartn_y\n"
                      "_atom_site.Cartn_z\n"
                      "_atom_site.pdbx_PDB_model_num\n";

const char* kConnections = "loop_\n"
                           "_struct_conn.id\n"
                           "_struct_conn.ptnr1_label_atom_id\n"
                           "_struct_conn.ptnr1_auth_seq_id\n"
                           "_struct_conn.ptnr1_label_asym_id\n"
                           "_struct_conn.ptnr2_label_atom_id\n"
                           "_struct_conn.ptnr2_auth_seq_id\n"
                           "_struct_conn.ptnr2_label_asym_id\n"
                           "covale1 N 1 A SG 2 A\n"
                           "missing1 SG 1 A SG 9 A\n";

const char* kRows = "ATOM 1 N N A ALA 1 ? 1.0 2.0 3.0 1\n"
                    "ATOM 2 C CA A ALA 1 ? 1.5e+2 -0.001 4 1\n"
                    "ATOM 3 S SG A CYS 2 ? 0 0 0 1\n"
                    "ATOM 4 S SG A CYS 2 A 0 0 0 1\n"
                    "ATOM 5 C CA AAB GLY 7 . 0 0 0 1\n"
                    "ATOM 6 C CA AAC GLY 7 . 0 0 0 1\n"
                    "ATOM 7 C CA A ALA 1 ? 9 9 9 2\n";

class MMCIFParserTest : public ::testing::Test
{
protected:
    PDBMolecule* Parse(const std::string& text)
    {
        const auto path = m_folder / "structure.cif";
        MoleculeTest::WriteText(path, text);
        m_path = path.string();
        return m_parser.Parse(m_path);
    }

    VeTest::TempDir m_folder;
    MMCIFParser m_parser;
    std::string m_path;
};
} // namespace

TEST(MMCIFNumbers, CoordinatesAndIntegers)
{
    struct Case
    {
        const char* text;
        float value;
    };
    const Case cases[] = {{"1.5e+2", 150.0f},
                          {"-0.001", -0.001f},
                          {"12.345 ", 12.345f},
                          {"7", 7.0f},
                          {"1E-3", 0.001f},
                          {"-2.5e1\n", -25.0f},
                          {"1e12", 1e12f},
                          {"0.000000000001", 1e-12f},
                          {"123456789012345678901234", 1.2345679e23f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MMCIFParser::ParseCoordinate(c.text), c.value) << c.text;
    for (const char* text : {"+1.0", "?", ".", "", "e5", "-"})
        EXPECT_TRUE(std::isnan(MMCIFParser::ParseCoordinate(text))) << text;
    EXPECT_EQ(MMCIFParser::ParseInteger("42 "), 42);
    EXPECT_EQ(MMCIFParser::ParseInteger("-17\n"), -17);
    EXPECT_EQ(MMCIFParser::ParseInteger("?"), 0);
    EXPECT_EQ(MMCIFParser::ParseInteger("12x3"), 12);
}

TEST_F(MMCIFParserTest, RowsGroupByWholeChainIdsSequenceAndInsertionCode)
{
    PDBMolecule* molecule = Parse(std::string(kHeader) + kRows);
    ASSERT_NE(molecule, nullptr);
    // The second model's atom is left out; chains AAB and AAC stay apart though both store
    // "AA".
    ASSERT_EQ(molecule->chains.size(), 3u);
    EXPECT_EQ(std::string(molecule->chains[1].id, 2), "AA");
    EXPECT_EQ(std::string(molecule->chains[2].id, 2), "AA");
    const PDBChain& a = molecule->chains[0];
    EXPECT_EQ(std::string(a.id, 2), "A ");
    EXPECT_EQ(a.atoms.size(), 4u);
    ASSERT_EQ(a.residues.size(), 3u);
    EXPECT_EQ(a.residues[1].sequence, 2);
    EXPECT_EQ(a.residues[2].sequence, 2);
    const PDBAtom& ca = a.atoms[1];
    EXPECT_EQ(MoleculeTest::Name4(ca.name), "CA  ");
    EXPECT_EQ(std::string(ca.residueName, 4), "ALA ");
    EXPECT_FLOAT_EQ(ca.x, 150.0f);
    EXPECT_FLOAT_EQ(ca.y, -0.001f);
    EXPECT_EQ(std::string(ca.element, 2), "C ");
    EXPECT_EQ(std::string(a.atoms[2].element, 2), "S ");
    // N-CA of ALA from the dictionary, under the mmCIF names.
    EXPECT_EQ(a.residues[0].bonds.size(), 1u);
    EXPECT_TRUE(molecule->bonds.empty());
}

TEST_F(MMCIFParserTest, StructConnBondsPartnersReadBeforeTheAtoms)
{
    PDBMolecule* molecule =
        Parse(std::string("data_test\n") + kConnections + (kHeader + 10) + kRows);
    ASSERT_NE(molecule, nullptr);
    ASSERT_EQ(molecule->bonds.size(), 1u);
    EXPECT_EQ(molecule->bonds[0].first.serial, 1);
    EXPECT_EQ(molecule->bonds[0].second.serial, 3);

    // After the atoms the table comes too late.
    molecule = Parse(std::string(kHeader) + kRows + kConnections);
    ASSERT_NE(molecule, nullptr);
    EXPECT_TRUE(molecule->bonds.empty());
}

TEST_F(MMCIFParserTest, NamesAreCutAndSymbolsLookedUpWhateverTheirCase)
{
    PDBMolecule* molecule = Parse(std::string(kHeader) + "HETATM 1 Fe FE1LONG B HEMEX 5 ? 1 1 1 1\n"
                                                         "HETATM 2 ZN ZN B ZN 6 ? 1 1 1 1\n");
    ASSERT_NE(molecule, nullptr);
    const PDBAtom& iron = molecule->chains.at(0).atoms.at(0);
    EXPECT_EQ(MoleculeTest::Name4(iron.name), "FE1L");
    EXPECT_EQ(std::string(iron.residueName, 4), "HEM ");
    EXPECT_EQ(std::string(iron.element, 2), "FE");
    EXPECT_EQ(std::string(molecule->chains[0].atoms[1].element, 2), "ZN");
}

TEST_F(MMCIFParserTest, FailuresNameTheFileAndTheReason)
{
    struct Bad
    {
        std::string text;
        const char* reason;
    };
    std::string noSymbol = kHeader;
    noSymbol.replace(noSymbol.find("_atom_site.type_symbol\n"), 23, "");
    const Bad bad[] = {
        {noSymbol + "ATOM 1 N A ALA 1 ? 1 2 3 1\n", "Missing column 'type_symbol' near line"},
        {std::string(kHeader) + "ATOM 1 N N A ALA 1 ? 1 2\n",
         "not enough data values, found End of input"},
        {"data_x\nsave_frame\n", "unexpected save_ keyword near line 2"},
        {"data_x\nglobal_\n", "unexpected global_ keyword near line 2"},
        {std::string("\x7f\x45\x4c\x46\x02\x01\x01", 7) + std::string(64, '\x01'),
         "unexpected data value"},
    };
    for (const Bad& b : bad)
    {
        VeTest::LogCapture log;
        EXPECT_EQ(Parse(b.text), nullptr);
        EXPECT_TRUE(log.Contains("Error parsing \"" + m_path + "\".\n")) << log.Text();
        EXPECT_TRUE(log.Contains(b.reason)) << log.Text();
    }
    VeTest::LogCapture log;
    EXPECT_EQ(m_parser.Parse((m_folder / "absent.cif").string()), nullptr);
    EXPECT_TRUE(log.Contains("opening file for reading")) << log.Text();
}

TEST_F(MMCIFParserTest, CancelStopsTheRowsAndGivesNothing)
{
    std::string text = kHeader;
    for (int i = 1; i <= 20000; ++i)
        text += "ATOM " + std::to_string(i) + " C CA A GLY " + std::to_string(i) + " ? 1 2 3 1\n";
    const auto path = m_folder / "large.cif";
    MoleculeTest::WriteText(path, text);
    m_parser.Cancel();
    EXPECT_EQ(m_parser.Parse(path.string()), nullptr);
    // The partly built molecule stays with the parser; no residue was completed.
    ASSERT_NE(m_parser.GetMolecule(), nullptr);
    EXPECT_TRUE(m_parser.GetMolecule()->chains.empty());
}

TEST_F(MMCIFParserTest, AFileOfNoAtomSitesIsNoMolecule)
{
    for (const char* junk : {"data_x\n_cell.length_a 10\n", "data_x\nloop_\n_a.b\n1\n2\n"})
    {
        VeTest::LogCapture log;
        EXPECT_EQ(Parse(junk), nullptr);
        EXPECT_TRUE(log.Contains("It holds no atom sites.")) << log.Text();
    }
}

TEST_F(MMCIFParserTest, AZeroByteInsideTheFileRefusesItWithItsPlace)
{
    // A real structure (644 atoms) with one byte damaged in the middle of its atoms.
    const std::filesystem::path source = MoleculeTest::kBiopythonPdb / "1A8O.cif.gz";
    ASSERT_TRUE(std::filesystem::exists(source));
    const std::filesystem::path plain = m_folder / "1A8O.cif";
    ASSERT_EQ(
        std::system(("gzip -dc '" + source.string() + "' > '" + plain.string() + "'").c_str()), 0);
    std::string text = VeTest::ReadText(plain);
    PDBMolecule* whole = Parse(text);
    ASSERT_NE(whole, nullptr);
    size_t atoms = 0;
    for (const PDBChain& chain : whole->chains)
        atoms += chain.atoms.size();
    ASSERT_EQ(atoms, 644u);
    const size_t middle = text.find("\nATOM", text.size() / 2);
    ASSERT_NE(middle, std::string::npos);
    const int64_t line = 2 + std::count(text.begin(), text.begin() + std::ptrdiff_t(middle), '\n');
    text[middle + 3] = '\0';
    VeTest::LogCapture log;
    EXPECT_EQ(Parse(text), nullptr);
    EXPECT_TRUE(log.Contains("Error parsing \"" + m_path + "\".\n")) << log.Text();
    EXPECT_TRUE(log.Contains("zero byte at offset " + std::to_string(middle + 3) + " near line " +
                             std::to_string(line)))
        << log.Text();
}

TEST_F(MMCIFParserTest, ChainsTakeTheAuthorsIdsWhereTheFileHasThem)
{
    // Label chains B and C are the author's chain A (a protein and its waters); label D
    // is the author's Z.
    const std::string header = std::string(kHeader).replace(
        std::string(kHeader).find("_atom_site.auth_comp_id"), 0, "_atom_site.auth_asym_id\n");
    const std::string rows = "ATOM 1 N N B A ALA 1 ? 1 2 3 1\n"
                             "ATOM 2 C CA B A ALA 1 ? 1 2 3 1\n"
                             "HETATM 3 O O C A HOH 101 ? 0 0 0 1\n"
                             "ATOM 4 C CA D Z GLY 5 ? 0 0 0 1\n";
    PDBMolecule* molecule = Parse(header + rows);
    ASSERT_NE(molecule, nullptr);
    ASSERT_EQ(molecule->chains.size(), 2u);
    EXPECT_EQ(std::string(molecule->chains[0].id, 2), "A ");
    EXPECT_EQ(molecule->chains[0].atoms.size(), 3u);
    EXPECT_EQ(std::string(molecule->chains[1].id, 2), "Z ");
    // Bonds of struct_conn name their partners' chains the same way.
    const std::string connections = "loop_\n"
                                    "_struct_conn.id\n"
                                    "_struct_conn.ptnr1_label_atom_id\n"
                                    "_struct_conn.ptnr1_auth_seq_id\n"
                                    "_struct_conn.ptnr1_label_asym_id\n"
                                    "_struct_conn.ptnr1_auth_asym_id\n"
                                    "_struct_conn.ptnr2_label_atom_id\n"
                                    "_struct_conn.ptnr2_auth_seq_id\n"
                                    "_struct_conn.ptnr2_label_asym_id\n"
                                    "_struct_conn.ptnr2_auth_asym_id\n"
                                    "metal1 CA 1 B A O 101 C A\n";
    molecule = Parse("data_test\n" + connections + header.substr(10) + rows);
    ASSERT_NE(molecule, nullptr);
    ASSERT_EQ(molecule->bonds.size(), 1u);
    EXPECT_EQ(molecule->bonds[0].first.serial, 2);
    EXPECT_EQ(molecule->bonds[0].second.serial, 3);
}
