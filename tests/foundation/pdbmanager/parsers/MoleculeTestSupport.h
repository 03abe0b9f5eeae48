#pragma once
#include "foundation/pdbmanager/parsers/MoleculeParser.h"
#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace MoleculeTest
{
// The chemical-component bond table the build makes the residue dictionary from.
inline const char* kChemCompBonds = "/usr/share/pymol/data/chem_comp_bond-top100.cif";
// Debian's biopython test structures.
inline const std::filesystem::path kBiopythonPdb = "/usr/share/doc/python-biopython-doc/Tests/PDB";

// The residue dictionary made the way the build makes it, registered among the resources
// before the first parser of the test program loads it.
class DictionaryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<VeTest::TempDir>();
        const ResidueDictionaryBuilder::Resources resources =
            ResidueDictionaryBuilder::Build(kChemCompBonds);
        std::string reason;
        ASSERT_TRUE(ResidueDictionaryBuilder::Write(resources, m_folder->Path().string(), reason))
            << reason;
        Qe::FileSystem::AddResourcesSearchPath(m_folder->Path());
    }

private:
    std::unique_ptr<VeTest::TempDir> m_folder;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string Name4(const char* name)
{
    return std::string(name, 4);
}
} // namespace MoleculeTest

// Registered once per test program that includes this header.
#define MOLECULE_TEST_DICTIONARY()                                                                 \
    static ::testing::Environment* const moleculeTestDictionary_ =                                 \
        ::testing::AddGlobalTestEnvironment(new ::MoleculeTest::DictionaryEnvironment)
