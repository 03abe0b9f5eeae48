#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "support/LogCapture.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
std::string AtomLine(const char* record, int serial, const char* name, const char* residue,
                     char chain, int sequence, char insertion, double x, double y, double z,
                     const char* element)
{
    char line[96];
    std::snprintf(line, sizeof(line),
                  "%-6s%5d %4s %3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s", record,
                  serial, name, residue, chain, sequence, insertion, x, y, z, 1.0, 0.0, element);
    return line;
}

std::string Atom(int serial, const char* name, const char* residue, char chain, int sequence,
                 char insertion = ' ', const char* element = " C")
{
    return AtomLine("ATOM", serial, name, residue, chain, sequence, insertion, serial * 1.0, -2.5,
                    0.125, element) +
           "\n";
}

class PDBParserTest : public ::testing::Test
{
protected:
    PDBMolecule* Parse(const std::string& text)
    {
        const auto path = m_folder / "structure.pdb";
        MoleculeTest::WriteText(path, text);
        m_path = path.string();
        return m_parser.Parse(m_path);
    }

    VeTest::TempDir m_folder;
    PDBParser m_parser;
    std::string m_path;
};
} // namespace

TEST(PDBColumnInteger, ReadsRightJustifiedDecimalAndHybrid36)
{
    struct Case
    {
        const char* field;
        int64_t value;
        bool valid;
    };
    const Case cases[] = {
        {"   42", 42, true},       {"   -7", -7, true},       {"42   ", 0, true},
        {"99999", 99999, true},    {"A0000", 100000, true},   {"A0001", 100001, true},
        {"ZZZZZ", 43770015, true}, {"a0000", 43770016, true}, {"  1a2", 0, false},
        {"A000 ", 0, false},       {"  4x2", 0, false},       {"     ", 0, true},
        {"A000", 10000, true},     {"9999", 9999, true},
    };
    for (const Case& c : cases)
    {
        bool valid = true;
        EXPECT_EQ(PDBParser::ParseColumnInteger(c.field, &valid), c.value) << c.field;
        EXPECT_EQ(valid, c.valid) << c.field;
    }
}

TEST_F(PDBParserTest, AtomsGroupIntoChainsResiduesAndInsertionCodes)
{
    const std::string text = Atom(1, " N  ", "ALA", 'A', 1) + Atom(2, " CA ", "ALA", 'A', 1) +
                             // The same sequence number with an insertion code is another residue.
                             Atom(3, " CA ", "GLY", 'A', 1, 'A') + Atom(4, " CA ", "GLY", 'B', 5) +
                             // Waters of chain A after chain B go back into chain A.
                             AtomLine("HETATM", 5, " O  ", "HOH", 'A', 100, ' ', 0, 0, 0, " O") +
                             "\nEND\n";
    PDBMolecule* molecule = Parse(text);
    ASSERT_NE(molecule, nullptr);
    ASSERT_EQ(molecule->chains.size(), 2u);
    const PDBChain& a = molecule->chains[0];
    EXPECT_EQ(std::string(a.id, 2), "A ");
    EXPECT_EQ(a.atoms.size(), 4u);
    ASSERT_EQ(a.residues.size(), 3u);
    EXPECT_EQ(std::string(a.residues[0].name, 3), "ALA");
    EXPECT_EQ(a.residues[0].atoms.size(), 2u);
    EXPECT_EQ(a.residues[1].sequence, 1);
    EXPECT_EQ(std::string(a.residues[1].name, 3), "GLY");
    EXPECT_EQ(std::string(a.residues[2].name, 3), "HOH");
    // ALA's N-CA from the dictionary.
    EXPECT_EQ(a.residues[0].bonds.size(), 1u);
    const PDBAtom& atom = a.atoms[1];
    EXPECT_EQ(MoleculeTest::Name4(atom.name), " CA ");
    EXPECT_EQ(std::string(atom.residueName, 4), "ALA ");
    EXPECT_EQ(atom.serial, 2);
    EXPECT_FLOAT_EQ(atom.x, 2.0f);
    EXPECT_FLOAT_EQ(atom.y, -2.5f);
    EXPECT_FLOAT_EQ(atom.z, 0.125f);
    EXPECT_EQ(std::string(atom.element, 2), "C ");
    EXPECT_EQ(molecule->chains[1].residues.size(), 1u);
    EXPECT_EQ(m_parser.GetPercentage(), 100);
}

TEST_F(PDBParserTest, LineEndsOfEveryKindReadAlike)
{
    const std::string lf =
        Atom(1, " N  ", "ALA", 'A', 1) + Atom(2, " CA ", "ALA", 'A', 1) + "CONECT    1    2\n";
    std::string crlf;
    std::string cr;
    for (char c : lf)
    {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    PDBMolecule reference = *Parse(lf);
    for (const std::string& text : {crlf, cr})
    {
        PDBMolecule* molecule = Parse(text);
        ASSERT_NE(molecule, nullptr);
        EXPECT_EQ(molecule->chains, reference.chains);
        EXPECT_EQ(molecule->bonds, reference.bonds);
    }
}

TEST_F(PDBParserTest, ShortAndMalformedRecords)
{
    const std::string full = Atom(1, " CA ", "ALA", 'A', 1);
    // 54 characters hold the coordinates: the atom is read.
    PDBMolecule* molecule = Parse(full.substr(0, 54) + "\n");
    ASSERT_NE(molecule, nullptr);
    EXPECT_EQ(molecule->chains[0].atoms[0].x, 1.0f);
    EXPECT_EQ(molecule->chains[0].atoms[0].serial, 1);

    struct Bad
    {
        std::string text;
        const char* message;
    };
    std::string blankX = full.substr(0, 54);
    std::memset(blankX.data() + 30, ' ', 8);
    std::string garbageSerial = full;
    garbageSerial.replace(6, 5, "1*2*3");
    std::string hugeY = full;
    hugeY.replace(38, 8, "   1e300");
    const Bad bad[] = {
        {full + blankX + "\n", "ATOM record is malformed on line 2."},
        {"REMARK\n" + garbageSerial, "ATOM record is malformed on line 2."},
        {"HETATM" + hugeY.substr(6), "HETATM record is malformed on line 1."},
        // Lines that stop before the end of their coordinates are no atoms at the origin.
        {full + full.substr(0, 53) + "\n", "ATOM record on line 2 ends at column 53"},
        {"ATOM      1  CA  ALA\n", "ATOM record on line 1 ends at column 20"},
        {full + "HETATM    2  O   HOH A   3      11.104\r\n",
         "HETATM record on line 2 ends at column 39"},
    };
    for (const Bad& b : bad)
    {
        VeTest::LogCapture log;
        EXPECT_EQ(Parse(b.text), nullptr);
        EXPECT_TRUE(log.Contains(b.message)) << log.Text();
        EXPECT_TRUE(log.Contains("Error parsing \"" + m_path + "\"")) << log.Text();
    }
    VeTest::LogCapture log;
    EXPECT_EQ(Parse(""), nullptr);
    EXPECT_TRUE(log.Contains("File size is 0.")) << log.Text();
    EXPECT_EQ(m_parser.Parse((m_folder / "missing.pdb").string()), nullptr);
}

TEST_F(PDBParserTest, ElementSymbolFallsBackToTheAtomName)
{
    std::string blankSymbol = Atom(1, " CA ", "ALA", 'A', 1, ' ', "  ");
    std::string rightC = Atom(2, " CA ", "ALA", 'A', 1, ' ', " C");
    std::string iron = Atom(3, "FE  ", "HEM", 'A', 2, ' ', "  ");
    std::string lowerIron = Atom(4, "FE  ", "HEM", 'A', 2, ' ', "Fe");
    PDBMolecule* molecule = Parse(blankSymbol + rightC + iron + lowerIron);
    ASSERT_NE(molecule, nullptr);
    const auto& atoms = molecule->chains[0].atoms;
    EXPECT_EQ(std::string(atoms[0].element, 2), "C ");
    EXPECT_EQ(std::string(atoms[1].element, 2), "C ");
    EXPECT_EQ(std::string(atoms[2].element, 2), "FE");
    EXPECT_EQ(std::string(atoms[3].element, 2), "FE");
}

TEST_F(PDBParserTest, ConectRecordsBondOnceAndOnlyKnownAtoms)
{
    // Serials past 99,999 in hybrid-36.
    std::string far = AtomLine("HETATM", 0, " ZN ", " ZN", 'B', 1, ' ', 1, 1, 1, "ZN");
    far.replace(6, 5, "A0000");
    const std::string text = Atom(1, " SG ", "CYS", 'A', 1) + Atom(2, " SG ", "CYS", 'A', 2) + far +
                             "\n" + "CONECT    1    2\n" + "CONECT    2    1\n" +
                             "CONECT    1    9    0\n" + "CONECTA0000    1    2\n" +
                             "CONECT    7    1\n";
    PDBMolecule* molecule = Parse(text);
    ASSERT_NE(molecule, nullptr);
    EXPECT_EQ(molecule->chains[1].atoms[0].serial, 100000);
    ASSERT_EQ(molecule->bonds.size(), 3u);
    EXPECT_TRUE(molecule->bonds[0].SameAtoms(1, 2));
    EXPECT_TRUE(molecule->bonds[1].SameAtoms(100000, 1));
    EXPECT_TRUE(molecule->bonds[2].SameAtoms(100000, 2));

    // Bonds without atoms are no molecule.
    VeTest::LogCapture log;
    EXPECT_EQ(Parse("CONECT    1    2\nCONECT    2    1\n"), nullptr);
    EXPECT_TRUE(log.Contains("It holds no ATOM or HETATM record.")) << log.Text();
}

TEST_F(PDBParserTest, FilesOfNoAtomAreNoMolecule)
{
    // Text of another kind and bytes of no text: neither is reported as a structure read.
    for (const std::string& junk :
         {std::string("HEADER    NOTHING\nREMARK 1\nEND\n"),
          std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::string("x,y,z\n1,2,3\n")})
    {
        VeTest::LogCapture log;
        EXPECT_EQ(Parse(junk), nullptr);
        EXPECT_TRUE(log.Contains("It holds no ATOM or HETATM record.")) << log.Text();
    }
}

TEST_F(PDBParserTest, OnlyTheFirstModelIsRead)
{
    const std::string text = "MODEL        1\n" + Atom(1, " N  ", "ALA", 'A', 1) +
                             Atom(2, " CA ", "ALA", 'A', 1) + "ENDMDL\nMODEL        2\n" +
                             Atom(3, " N  ", "ALA", 'A', 1) + Atom(4, " CA ", "ALA", 'A', 1) +
                             "ENDMDL\nCONECT    1    2\n";
    PDBMolecule* molecule = Parse(text);
    ASSERT_NE(molecule, nullptr);
    ASSERT_EQ(molecule->chains.size(), 1u);
    EXPECT_EQ(molecule->chains[0].atoms.size(), 2u);
    EXPECT_EQ(molecule->chains[0].residues.size(), 1u);
    EXPECT_EQ(molecule->bonds.size(), 1u);
}

TEST_F(PDBParserTest, ResidueRevisitedGetsItsBondsOnceFromAllItsAtoms)
{
    // ALA 1 of chain A is left for chain B and comes back: its bonds are made again from
    // all four atoms, not added twice.
    const std::string text = Atom(1, " N  ", "ALA", 'A', 1) + Atom(2, " CA ", "ALA", 'A', 1) +
                             Atom(3, " N  ", "ALA", 'B', 1) + Atom(4, " C  ", "ALA", 'A', 1) +
                             Atom(5, " O  ", "ALA", 'A', 1);
    PDBMolecule* molecule = Parse(text);
    ASSERT_NE(molecule, nullptr);
    const PDBResidue& residue = molecule->chains[0].residues.at(0);
    EXPECT_EQ(residue.atoms.size(), 4u);
    // N-CA, CA-C, C-O.
    EXPECT_EQ(residue.bonds.size(), 3u);
}
