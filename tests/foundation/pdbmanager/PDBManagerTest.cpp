#include "foundation/pdbmanager/PDBManager.h"
#include "configsettings/ConfigManager.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
PDBAtom MakeAtom(int64_t serial, const char* name, char chain, int64_t sequence, float x)
{
    PDBAtom atom;
    std::memcpy(atom.name, name, 4);
    std::memcpy(atom.residueName, "ALA ", 4);
    atom.serial = serial;
    atom.residueSequence = sequence;
    atom.x = x;
    atom.chainId[0] = chain;
    std::memcpy(atom.element, "C ", 2);
    atom.red = 35;
    atom.green = 35;
    atom.blue = 35;
    atom.radius = 1.0f;
    return atom;
}

// Two residues of two atoms with a bond in each, and one bond between them.
PDBMolecule Dipeptide(const std::string& name)
{
    PDBMolecule molecule;
    molecule.name = name;
    PDBChain& chain = molecule.chains.emplace_back();
    chain.id[0] = 'A';
    for (int r = 0; r < 2; ++r)
    {
        PDBResidue& residue = chain.residues.emplace_back();
        std::memcpy(residue.name, "ALA", 3);
        residue.sequence = r + 1;
        for (int a = 0; a < 2; ++a)
        {
            const PDBAtom atom =
                MakeAtom(r * 2 + a + 1, a == 0 ? " N  " : " CA ", 'A', r + 1, float(r * 2 + a));
            residue.atoms.push_back(atom);
            chain.atoms.push_back(atom);
        }
        residue.bonds.push_back(PDBBond{residue.atoms[0], residue.atoms[1]});
    }
    molecule.bonds.push_back(PDBBond{chain.atoms[1], chain.atoms[2]});
    return molecule;
}

class PDBManagerTest : public ::testing::Test
{
protected:
    PDBManagerTest()
    {
        m_store = ProjectIO::DBAccessor::Open(m_folder / "store", true);
        ConfigManager::SetBoolVariable("enablePDBInteraction", true);
        ConfigManager::SetBoolVariable("pdbChainColoring", false);
    }

    void List(const std::string& name)
    {
        m_store.SetValue("default::pdb::" + name, glm::mat4(1.0f));
    }
    void Embed(const std::string& name, const PDBMolecule& molecule)
    {
        List(name);
        m_store.PutRaw("default::embeddedPDBs::" + name,
                       MoleculeSerialisation::EncodeMolecule(molecule));
    }
    void Cache(const std::string& name, const PDBMolecule& molecule)
    {
        const auto path = Qe::FileSystem::GetAbsolutePath(name + ".bin", Qe::Location::ProgramData);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << MoleculeSerialisation::EncodeMolecule(molecule);
    }

    VeTest::EngineSandbox m_sandbox{""};
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_store;
    ObjectScene m_scene;
};
} // namespace

TEST_F(PDBManagerTest, InjectsEmbeddedBeforeCachedAndDropsWhatHasNeither)
{
    PDBManager manager(&m_scene);
    manager.InjectDB(m_store);
    EXPECT_FALSE(manager.HasPDBs());

    Embed("1ABC", Dipeptide("embedded"));
    Cache("1ABC", Dipeptide("cached"));
    Cache("2DEF", Dipeptide("cached"));
    List("2DEF");
    List("GONE");
    List("..");
    manager.InjectDB(m_store);
    ASSERT_EQ(manager.GetMoleculeCount(), 2u);
    EXPECT_EQ(manager.GetMolecule(0)->name, "embedded");
    EXPECT_EQ(manager.GetMolecule(1)->name, "cached");
    // Every atom of a residue has its sphere in the group.
    EXPECT_EQ(m_scene.GetGroup("PDB").size(), 8u);
    EXPECT_NE(manager.GetMolecule(0)->chains[0].residues[0].atoms[0].interactiveObject, nullptr);

    // Opening the store again replaces the structures instead of adding them twice.
    manager.InjectDB(m_store);
    EXPECT_EQ(manager.GetMoleculeCount(), 2u);
    EXPECT_EQ(m_scene.GetGroup("PDB").size(), 8u);

    // A damaged embedded value is reported and skipped.
    m_store.PutRaw("default::embeddedPDBs::2DEF", "damaged");
    Cache("2DEF", PDBMolecule());
    VeTest::LogCapture log;
    manager.InjectDB(m_store);
    EXPECT_EQ(manager.GetMoleculeCount(), 1u);
    EXPECT_TRUE(log.Contains("The structure 2DEF cannot be read")) << log.Text();
}

// A drawing job may hold the manager past its project and the scene: once it has left the
// scene, its spheres are gone from it and its end no longer touches the scene.
TEST_F(PDBManagerTest, AManagerThatLeftItsSceneOutlivesIt)
{
    Embed("1ABC", Dipeptide("embedded"));
    auto scene = std::make_unique<ObjectScene>();
    auto manager = std::make_shared<PDBManager>(scene.get());
    manager->InjectDB(m_store);
    ASSERT_EQ(scene->GetGroup("PDB").size(), 4u);
    manager->LeaveScene();
    EXPECT_TRUE(scene->GetGroup("PDB").empty());
    EXPECT_EQ(manager->GetMoleculeCount(), 0u);
    scene.reset();
    manager.reset(); // touches the freed scene without the leave
}

TEST_F(PDBManagerTest, MoreThanAMillionAtomsSwitchInteractionOff)
{
    // The count goes by the chains' atom lists.
    PDBMolecule large;
    PDBChain& chain = large.chains.emplace_back();
    chain.atoms.resize(1000000, MakeAtom(1, " C  ", 'A', 1, 0.0f));
    chain.residues.emplace_back().atoms.push_back(chain.atoms[0]);
    Cache("LARGE", large);
    List("LARGE");
    {
        PDBManager manager(&m_scene);
        manager.InjectDB(m_store);
        EXPECT_FALSE(manager.IsLargeStructure());
        EXPECT_TRUE(ConfigManager::GetBoolVariable("enablePDBInteraction"));
    }
    Embed("SMALL", Dipeptide("small"));
    int changes = 0;
    ConfigManager::SetVariableChangedCallback([&] { ++changes; });
    PDBManager manager(&m_scene);
    manager.InjectDB(m_store);
    EXPECT_TRUE(manager.IsLargeStructure());
    EXPECT_FALSE(ConfigManager::GetBoolVariable("enablePDBInteraction"));
    EXPECT_EQ(changes, 1);
    ConfigManager::SetVariableChangedCallback({});
}

TEST_F(PDBManagerTest, ColoursDescriptionsAndFocus)
{
    Embed("1ABC", Dipeptide("one"));
    PDBManager manager(&m_scene);
    manager.InjectDB(m_store);
    const PDBAtom& atom = manager.GetMolecule(0)->chains[0].atoms[1];
    EXPECT_EQ(manager.GetAtomColor(atom), glm::ivec3(35, 35, 35));
    EXPECT_EQ(PDBManager::DescribeAtom(atom),
              "Atom:  CA \nSerial: 2\nResidue: ALA \nSequence: 1\nChain: A ");

    GeometryRenderer renderer;
    PDBDrawFrame frame;
    ConfigManager::SetBoolVariable("pdbChainColoring", true);
    manager.Update(&renderer, frame);
    EXPECT_EQ(manager.GetAtomColor(atom), glm::ivec3(220, 2, 213));
    // Normal view: 2 residue bonds and 1 molecule bond as sphere pairs, 4 atoms.
    EXPECT_EQ(renderer.GetSWCSphereIndices().size(), 3u * 2u + 4u);
    EXPECT_EQ(renderer.GetSWCCylinderIndices().size(), 3u * 2u);

    const PDBMolecule& molecule = *manager.GetMolecule(0);
    const auto& residues = molecule.chains[0].residues;
    residues[1].atoms[0].interactiveObject->onHoverBegin(true);
    EXPECT_TRUE(molecule.hovered);
    EXPECT_EQ(molecule.focusAtom.serial, 3);
    // A grab pins the focus; a hover elsewhere does not move it until the release.
    residues[0].atoms[0].interactiveObject->onGrab();
    residues[1].atoms[1].interactiveObject->onHoverBegin(true);
    EXPECT_EQ(molecule.focusAtom.serial, 1);
    residues[0].atoms[0].interactiveObject->onRelease();
    EXPECT_FALSE(molecule.picked);
    residues[1].atoms[1].interactiveObject->onHoverBegin(true);
    EXPECT_EQ(molecule.focusAtom.serial, 4);
    EXPECT_EQ(molecule.focusText, PDBManager::DescribeAtom(residues[1].atoms[1]));

    // Focus view: the residue's bond, its two atoms large and in colour, all four grey.
    GeometryRenderer focused;
    ConfigManager::SetBoolVariable("pdbChainColoring", false);
    manager.Update(&focused, frame);
    const auto& vertices = focused.GetVertices();
    ASSERT_EQ(vertices.size(), 2u + 2u + 4u);
    EXPECT_FLOAT_EQ(vertices[2].size, 1.5f * PDBManager::kAtomScale * vertices[4].size /
                                          (0.25f * PDBManager::kAtomScale));
    EXPECT_EQ(vertices[4].GetColour(), glm::ivec4(100, 100, 100, 255));
    EXPECT_EQ(vertices[2].GetColour(), glm::ivec4(35, 35, 35, 255));

    residues[1].atoms[1].interactiveObject->onHoverEnd(true);
    EXPECT_FALSE(molecule.hovered);
}

TEST_F(PDBManagerTest, SwitchingInteractionEmptiesAndRefillsTheGroup)
{
    Embed("1ABC", Dipeptide("one"));
    PDBManager manager(&m_scene);
    manager.InjectDB(m_store);
    GeometryRenderer renderer;
    PDBDrawFrame frame;
    frame.placementScale = 2.0f;
    EXPECT_TRUE(manager.Update(&renderer, frame));
    auto* sphere = static_cast<InteractiveSphere*>(
        manager.GetMolecule(0)->chains[0].residues[1].atoms[1].interactiveObject.get());
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 1.0f * 4.0f * 2.0f * PDBManager::kAtomScale);
    EXPECT_FLOAT_EQ(sphere->GetPosition().x, 3.0f);

    manager.GetMolecule(0)->chains[0].residues[0].atoms[0].interactiveObject->onGrab();
    ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    EXPECT_FALSE(manager.Update(&renderer, frame));
    EXPECT_TRUE(m_scene.GetGroup("PDB").empty());
    ConfigManager::SetBoolVariable("enablePDBInteraction", true);
    EXPECT_TRUE(manager.Update(&renderer, frame));
    EXPECT_EQ(m_scene.GetGroup("PDB").size(), 4u);
    EXPECT_FALSE(manager.GetMolecule(0)->picked);
}

TEST_F(PDBManagerTest, SpheresOutlivingTheManagerDoNothing)
{
    Embed("1ABC", Dipeptide("one"));
    InteractiveObjectPtr kept;
    {
        PDBManager manager(&m_scene);
        manager.InjectDB(m_store);
        kept = m_scene.GetGroup("PDB").at(0);
    }
    EXPECT_TRUE(m_scene.GetGroup("PDB").empty());
    kept->onHoverBegin(true);
    kept->onGrab();
}

// Structures are written in Ångström; a project in nanometres draws them a tenth as large,
// radii and bonds too, before its mesh set's transform places them.
TEST_F(PDBManagerTest, AtomsAreDrawnInTheProjectsUnit)
{
    const struct
    {
        const char* unit;
        float unitsPerAngstrom;
    } units[] = {{"nm", 0.1f},  {"\xCE\xBCm", 1e-4f}, {"\xC2\xB5m", 1e-4f}, {"\xB5m", 1e-4f},
                 {"mm", 1e-7f}, {"\xC3\x85", 1.0f},   {"", 1.0f},           {"furlong", 1.0f}};
    for (const auto& c : units)
        EXPECT_FLOAT_EQ(UnitsPerAngstrom(c.unit), c.unitsPerAngstrom) << c.unit;

    Embed("1ABC", Dipeptide("one"));
    PDBManager manager(&m_scene);
    manager.InjectDB(m_store);
    PDBDrawFrame frame;
    frame.meshSetTransform[3] = glm::vec4(5.0f, 0.0f, 0.0f, 1.0f);
    frame.unitsPerAngstrom = UnitsPerAngstrom("nm");
    GeometryRenderer renderer;
    manager.Update(&renderer, frame);
    const PDBAtom& last = manager.GetMolecule(0)->chains[0].residues[1].atoms[1];
    auto* sphere = static_cast<InteractiveSphere*>(last.interactiveObject.get());
    EXPECT_FLOAT_EQ(sphere->GetPosition().x, 5.3f);
    EXPECT_NEAR(sphere->GetRadius(), 0.1f * 4.0f * PDBManager::kAtomScale, 1e-6f);
    // The chain's four atoms follow the two residue bonds' end spheres.
    const auto& vertices = renderer.GetVertices();
    ASSERT_EQ(vertices.size(), 3u * 2u + 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& vertex = vertices[2 * 2 + i];
        EXPECT_NEAR(vertex.position.x, 5.0f + 0.1f * float(i), 1e-5f) << i;
        EXPECT_NEAR(vertex.size, 0.1f * PDBManager::kAtomScale, 1e-6f) << i;
    }
}
