#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>

MOLECULE_TEST_DICTIONARY();

TEST(MoleculeParserBase, ElementTableFindsSymbolsWhateverTheirCaseAndPadding)
{
    struct Case
    {
        const char symbol[2];
        const char element[2];
        uint32_t red;
        float radius;
    };
    const Case cases[] = {
        {{'C', ' '}, {'C', ' '}, 35, 0.85f},
        {{'C', 'A'}, {'C', 'A'}, 61, 0.9f},
        {{' ', 'C'}, {'C', ' '}, 35, 0.85f},
        {{'c', ' '}, {'C', ' '}, 35, 0.85f},
        {{'F', 'e'}, {'F', 'E'}, 224, 0.9f},
        {{'Z', 'n'}, {'Z', 'N'}, 125, 0.9f},
        {{'C', '\t'}, {'C', ' '}, 35, 0.85f},
        {{'O', '\n'}, {'O', ' '}, 255, 0.76f},
        {{'V', ' '}, {'V', ' '}, 166, 0.9f},
        {{'N', 'A'}, {'N', 'A'}, 171, 0.9f},
        // Unknown: blanks (which share vanadium's slot), chlorine, other bytes.
        {{' ', ' '}, {' ', ' '}, 0, 0.9f},
        {{'C', 'L'}, {' ', ' '}, 0, 0.9f},
        {{'\t', ' '}, {' ', ' '}, 0, 0.9f},
        {{char(0xC3), 'A'}, {' ', ' '}, 0, 0.9f},
        {{'X', 'X'}, {' ', ' '}, 0, 0.9f},
    };
    PDBParser parser;
    for (const Case& c : cases)
    {
        PDBAtom atom;
        parser.LookUpElement(atom, c.symbol);
        const std::string symbol(c.symbol, 2);
        EXPECT_EQ(std::string(atom.element, 2), std::string(c.element, 2)) << symbol;
        EXPECT_EQ(atom.red, c.red) << symbol;
        EXPECT_FLOAT_EQ(atom.radius, c.radius) << symbol;
        if (c.element[0] == ' ')
        {
            EXPECT_EQ(atom.green, 204u) << symbol;
        }
    }
}

TEST(MoleculeParserBase, DictionaryComesFromTheComponentTable)
{
    EXPECT_EQ(MoleculeParser::GetDictionarySize(), 84u);
    PDBParser parser;
    MoleculeParser::DictionaryEntry entry;
    EXPECT_TRUE(parser.FindDictionaryEntry("ALA", entry));
    EXPECT_EQ(std::string(entry.name, 3), "ALA");
    EXPECT_TRUE(parser.FindDictionaryEntry("HOH", entry));
    EXPECT_FALSE(parser.FindDictionaryEntry("XYZ", entry));
    // Cached once found.
    EXPECT_TRUE(parser.FindDictionaryEntry("ALA", entry));
}

TEST(MoleculeParserBase, ResidueBondsMatchPdbAndMmcifAtomNames)
{
    PDBParser parser;
    auto residueOf = [](std::initializer_list<const char*> names)
    {
        PDBResidue residue;
        std::memcpy(residue.name, "ALA", 3);
        int64_t serial = 1;
        for (const char* name : names)
        {
            PDBAtom atom;
            std::memcpy(atom.name, name, 4);
            atom.serial = serial++;
            residue.atoms.push_back(atom);
        }
        return residue;
    };
    // PDB names (a blank before one-letter elements) and mmCIF names (left-justified).
    PDBResidue pdb = residueOf({" N  ", " CA ", " C  ", " O  ", " CB "});
    PDBResidue cif = residueOf({"N   ", "CA  ", "C   ", "O   ", "CB  "});
    parser.MakeResidueBonds(pdb);
    parser.MakeResidueBonds(cif);
    // N-CA, CA-C, CA-CB, C-O among the heavy atoms; the hydrogens are absent.
    EXPECT_EQ(pdb.bonds.size(), 4u);
    ASSERT_EQ(cif.bonds.size(), pdb.bonds.size());
    for (size_t i = 0; i < pdb.bonds.size(); ++i)
    {
        EXPECT_EQ(pdb.bonds[i].first.serial, cif.bonds[i].first.serial);
        EXPECT_EQ(pdb.bonds[i].second.serial, cif.bonds[i].second.serial);
    }
    // "C" must not take "CA" or "CB" for its own.
    for (const PDBBond& bond : pdb.bonds)
        EXPECT_NE(bond.first.serial, bond.second.serial);

    VeTest::LogCapture log;
    PDBResidue unknown = residueOf({" C1 "});
    std::memcpy(unknown.name, "XYZ", 3);
    parser.MakeResidueBonds(unknown);
    EXPECT_TRUE(unknown.bonds.empty());
    EXPECT_TRUE(log.Contains("Residue information for \"XYZ\" not found in HET Dictionary"));
}

TEST(MoleculeParserBase, CancelledParserFindsNothingMore)
{
    PDBParser parser;
    parser.Cancel();
    MoleculeParser::DictionaryEntry entry;
    EXPECT_FALSE(parser.FindDictionaryEntry("GLY", entry));
    EXPECT_EQ(parser.Parse("/nonexistent.pdb"), nullptr);
}
