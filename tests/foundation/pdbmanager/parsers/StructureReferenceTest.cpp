#include "foundation/pdbmanager/parsers/MMCIFParser.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace
{
struct Reference
{
    size_t atoms = 0;
    size_t chains = 0;
    size_t residues = 0;
    std::multiset<std::string> names;
    std::multiset<std::string> bonds;
    // Some test files repeat serials.
    std::multimap<int64_t, std::array<double, 3>> positions;
};

Reference ReadReference(const std::string& path)
{
    Reference reference;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "atoms")
            fields >> reference.atoms;
        else if (kind == "chains")
            fields >> reference.chains;
        else if (kind == "residues")
            fields >> reference.residues;
        else if (kind == "names")
            for (std::string name; fields >> name;)
                reference.names.insert(name);
        else if (kind == "bond")
        {
            std::string s1, n1, s2, n2;
            fields >> s1 >> n1 >> s2 >> n2;
            const std::string a = s1 + ":" + n1;
            const std::string b = s2 + ":" + n2;
            reference.bonds.insert(a < b ? a + "-" + b : b + "-" + a);
        }
        else if (kind == "atom")
        {
            int64_t serial = 0;
            std::array<double, 3> p{};
            fields >> serial >> p[0] >> p[1] >> p[2];
            reference.positions.emplace(serial, p);
        }
    }
    return reference;
}

std::string Trimmed(const char* name)
{
    std::string text(name, 4);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

const char* kCifFiles[] = {"1A8O.cif.gz", "2XHE.cif.gz", "4ZHL.cif.gz", "2BEG.cif.gz",
                           "1A7G.cif.gz", "7CFN.cif.gz", "6WQA.cif.gz", "3JQH.cif.gz",
                           "1AS5.cif.gz", "1LCD.cif.gz", "2OFG.cif.gz", "4CUP.cif.gz",
                           "1SSU_mod.cif"};
const char* kPdbFiles[] = {
    "1A8O.pdb.gz",    "1LCD.pdb.gz",   "1SSU_mod.pdb",   "2BEG.pdb.gz",
    "2XHE.pdb.gz",    "7DDO.pdb.gz",   "2n0n_M1.pdb.gz", "a_structure.pdb.gz",
    "disordered.pdb", "occupancy.pdb", "ions.pdb"};

class StructureReference : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<VeTest::TempDir>();
        {
            std::ofstream listing(*s_folder / "structures.txt");
            for (const char* file : kCifFiles)
                listing << (MoleculeTest::kBiopythonPdb / file).string() << "\n";
            for (const char* file : kPdbFiles)
                listing << (MoleculeTest::kBiopythonPdb / file).string() << "\n";
        }
        const std::string command = "timeout 300 /usr/bin/python3 '" +
                                    (VE_TEST_SOURCE_DIR / "structure_reference.py").string() +
                                    "' '" + s_folder->Path().string() + "' > '" +
                                    (*s_folder / "python.log").string() + "' 2>&1";
        s_written = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static std::string Local(const char* file)
    {
        std::string name(file);
        if (name.size() > 3 && name.substr(name.size() - 3) == ".gz")
            name.resize(name.size() - 3);
        return (*s_folder / name).string();
    }

    static void Compare(const PDBMolecule& molecule, const std::string& path, bool bonds)
    {
        const Reference reference = ReadReference(path + ".ref");
        ASSERT_GT(reference.atoms, 0u) << path;
        size_t atoms = 0;
        size_t residues = 0;
        for (const PDBChain& chain : molecule.chains)
        {
            atoms += chain.atoms.size();
            residues += chain.residues.size();
            size_t residueAtoms = 0;
            for (const PDBResidue& residue : chain.residues)
                residueAtoms += residue.atoms.size();
            EXPECT_EQ(residueAtoms, chain.atoms.size()) << path;
            for (const PDBAtom& atom : chain.atoms)
            {
                // The files give three decimals.
                const auto [first, last] = reference.positions.equal_range(atom.serial);
                bool matched = false;
                for (auto p = first; p != last && !matched; ++p)
                    matched = std::fabs(atom.x - p->second[0]) < 0.0006 &&
                              std::fabs(atom.y - p->second[1]) < 0.0006 &&
                              std::fabs(atom.z - p->second[2]) < 0.0006;
                EXPECT_TRUE(matched) << path << " serial " << atom.serial << " at " << atom.x << " "
                                     << atom.y << " " << atom.z;
            }
        }
        EXPECT_EQ(atoms, reference.atoms) << path;
        EXPECT_EQ(molecule.chains.size(), reference.chains) << path;
        // Chains by the names the author gave them, as every other reader shows them.
        std::multiset<std::string> names;
        for (const PDBChain& chain : molecule.chains)
        {
            std::string name(chain.id, 2);
            name.erase(name.find_last_not_of(' ') + 1);
            names.insert(name);
        }
        EXPECT_EQ(names, reference.names) << path;
        EXPECT_EQ(residues, reference.residues) << path;
        if (bonds)
        {
            std::multiset<std::string> ours;
            for (const PDBBond& bond : molecule.bonds)
            {
                const std::string a =
                    std::to_string(bond.first.residueSequence) + ":" + Trimmed(bond.first.name);
                const std::string b =
                    std::to_string(bond.second.residueSequence) + ":" + Trimmed(bond.second.name);
                ours.insert(a < b ? a + "-" + b : b + "-" + a);
            }
            EXPECT_EQ(ours, reference.bonds) << path;
        }
    }

    static inline std::unique_ptr<VeTest::TempDir> s_folder;
    static inline bool s_written = false;
};
} // namespace

TEST_F(StructureReference, MmcifFilesMatchGemmi)
{
    ASSERT_TRUE(s_written);
    for (const char* file : kCifFiles)
    {
        MMCIFParser parser;
        VeTest::LogCapture log;
        PDBMolecule* molecule = parser.Parse(Local(file));
        ASSERT_NE(molecule, nullptr) << file << ": " << log.Text();
        Compare(*molecule, Local(file), true);
        EXPECT_EQ(parser.GetPercentage(), 100) << file;
    }
}

TEST_F(StructureReference, PdbFilesMatchGemmi)
{
    ASSERT_TRUE(s_written);
    for (const char* file : kPdbFiles)
    {
        PDBParser parser;
        VeTest::LogCapture log;
        PDBMolecule* molecule = parser.Parse(Local(file));
        ASSERT_NE(molecule, nullptr) << file << ": " << log.Text();
        Compare(*molecule, Local(file), false);
    }
}

TEST_F(StructureReference, FixedWidthAndTokenPathsAgree)
{
    ASSERT_TRUE(s_written);
    const std::string styled = Local("2XHE.cif.gz");
    std::ifstream in(styled, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    const size_t version = content.find("5.279");
    ASSERT_NE(version, std::string::npos);
    content.replace(version, 5, "4.000");
    const std::string tokens = (*s_folder / "2XHE_tokens.cif").string();
    MoleculeTest::WriteText(tokens, content);

    MMCIFParser fixed;
    MMCIFParser tokenized;
    PDBMolecule* a = fixed.Parse(styled);
    PDBMolecule* b = tokenized.Parse(tokens);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->chains, b->chains);
    EXPECT_EQ(a->bonds, b->bonds);
    EXPECT_GT(a->CountAtoms(), 6000u);
}
