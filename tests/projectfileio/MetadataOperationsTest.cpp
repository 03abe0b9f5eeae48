#include "ProjectTestUtil.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
struct Fixture
{
    VeTest::TempDir dir;
    Project project;
    Fixture()
    {
        Convert(dir.Path(), "m", Raster::R8, glm::ivec3(8), 1, 1);
        project = OpenProject(dir / "m" / "m.veg");
        DBAccessor db = project.GetDBAccessor();
        db.SetValue<std::string>("::dirs::exp2", "exp2");
    }
};
} // namespace

TEST(ProjectIOMetadataOperations, GeometryAndDefaults)
{
    Fixture f;
    Project& p = f.project;
    EXPECT_EQ(p.GetVoxelSize(), glm::vec3(1));
    p.SetVoxelSize(0.5f, 1.0f, 2.0f);
    EXPECT_EQ(ReadDBVec3(p.GetDBAccessor(), "voxelSize", glm::vec3(1)),
              glm::vec3(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(p.GetProjectDimensionsInUnitVoxels(), glm::ivec3(16));
    EXPECT_EQ(p.GetProjectDimensions(), glm::vec3(8, 16, 32));
    EXPECT_EQ(p.GetVoxelUnit(), "");
    p.GetDBAccessor().SetValue<std::string>("voxelUnit", "\xCE\xBCm");
    EXPECT_EQ(p.GetVoxelUnit(), "\xCE\xBCm");
    EXPECT_EQ(p.GetSWCTransform(), glm::mat4(1.0f));
    EXPECT_EQ(p.GetNIfTIAffine(), glm::mat4(0.0f));
    EXPECT_EQ(p.GetDCMBiasAndScale(), glm::vec4(0.0f));
    EXPECT_EQ(p.GetMedianFilterSize(), 0);
    EXPECT_EQ(p.GetCitation(), "");
    EXPECT_EQ(p.GetProjectHash(), "");
    p.GetDBAccessor().SetValue<std::string>("citation", "Doe et al.");
    EXPECT_EQ(p.GetCitation(), "Doe et al.");
    p.SetUnpaddedImageDimensions(glm::ivec3(10, 11, 12));
    EXPECT_EQ(p.GetUnpaddedImageDimensions(), glm::ivec3(10, 11, 12));
    EXPECT_EQ(p.GetTotalGrayLevelEstimate(0), 0u);
    p.GetDBAccessor().SetValue<uint64_t>("default::estimatedGrayLevelCh1", 123456789012ull);
    EXPECT_EQ(p.GetTotalGrayLevelEstimate(0), 123456789012ull);
    p.SetGrayLevelDensityRatio(0.25f);
    EXPECT_EQ(p.GetGrayLevelDensityRatio(), 0.25f);
    EXPECT_EQ(p.GetSampleWeight(), 0.0f);
    EXPECT_FALSE(p.GetUseDensityRatio());
    p.ApplyMIPModel();
    EXPECT_EQ(p.GetDBAccessor().GetValue<int32_t>("defaultOpticalModel", 0), 2);
    p.ApplyAbsorptionModel();
    EXPECT_EQ(p.GetDBAccessor().GetValue<int32_t>("defaultOpticalModel", 0), 1);
    p.ApplyWindowDefaults("100 200");
    p.ApplyContrastDefaults("0.5");
    EXPECT_EQ(p.GetDBAccessor().GetValue<std::string>("windowDefaults", ""), "100 200");
    EXPECT_EQ(p.GetDBAccessor().GetValue<std::string>("contrastDefaults", ""), "0.5");
}

TEST(ProjectIOMetadataOperations, MaskNamesAndTags)
{
    Fixture f;
    Project& p = f.project;
    EXPECT_EQ(p.GetMaskNamesByIDs("default", {3, 7}), (std::vector<std::string>{"3", "7"}));
    p.RenameMask("default", "nucleus", 7);
    p.RenameMask("exp2", "other", 7);
    EXPECT_EQ(p.GetMaskNamesByIDs("default", {3, 7}), (std::vector<std::string>{"3", "nucleus"}));
    EXPECT_EQ(p.GetMaskNamesByIDs("exp2", {7}), std::vector<std::string>{"other"});
    p.ResetMaskNames("default", {7});
    EXPECT_EQ(p.GetMaskNamesByIDs("default", {7}), std::vector<std::string>{"7"});
    p.RenameMask("default", "again", 7);
    p.GetDBAccessor().SetNamedValue<std::vector<std::string>>("maskTags::7", {"a", "b"});
    p.RemoveMaskNameAndTagsByID(7);
    EXPECT_EQ(p.GetMaskNamesByIDs("default", {7}), std::vector<std::string>{"7"});
    EXPECT_FALSE(p.GetDBAccessor().Exists("default::maskTags::7"));
    EXPECT_EQ(p.GetMaskNamesByIDs("exp2", {7}), std::vector<std::string>{"other"});
}

TEST(ProjectIOMetadataOperations, RegionsOfInterest)
{
    Fixture f;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Project& p = f.project;
    DBAccessor db = p.GetDBAccessor();
    auto roi = [](int32_t id, glm::vec3 min, glm::vec3 max)
    {
        std::string bytes(28, '\0');
        const float c[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
        std::memcpy(bytes.data(), &id, 4);
        std::memcpy(bytes.data() + 4, c, 24);
        return bytes;
    };
    db.PutRaw("default::roiMeta::2", roi(2, glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)));
    db.PutRaw("default::roiMeta::-1", roi(-1, glm::vec3(0), glm::vec3(1)));
    db.PutRaw("default::roiMeta::10", roi(10, glm::vec3(0), glm::vec3(1)));
    db.PutRaw("default::roiMeta::bad", "short");
    db.PutRaw("exp2::roiMeta::5", roi(5, glm::vec3(7), glm::vec3(8)));
    EXPECT_EQ(p.GetRoiIDList(), (std::vector<int32_t>{-1, 2, 10}));
    EXPECT_EQ(p.GetMinROIPoint("default", 2), glm::vec3(1, 2, 3));
    EXPECT_EQ(p.GetMaxROIPoint("default", 2), glm::vec3(4, 5, 6));
    EXPECT_EQ(p.GetMaxROIPoint("exp2", 5), glm::vec3(8));
    EXPECT_EQ(p.GetCurrentExperiment(), "exp2"); // the call made it current
    EXPECT_EQ(p.GetRoiIDList(), std::vector<int32_t>{5});
    EXPECT_EQ(p.GetMinROIPoint("missing", 5), glm::vec3(0));
    EXPECT_TRUE(log.Contains("Specified dbAccessor directory does not exist"));
    EXPECT_EQ(p.GetCurrentExperiment(), "exp2");
}

TEST(ProjectIOMetadataOperations, StructuresAndLabels)
{
    Fixture f;
    Project& p = f.project;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    EXPECT_TRUE(p.SetPDB("default", "1abc", m));
    EXPECT_TRUE(p.SetPDB("default", "2xyz", glm::mat4(2.0f)));
    EXPECT_FALSE(p.SetPDB("missing", "1abc", m));
    EXPECT_EQ(p.GetPDBs("default"), (std::vector<std::string>{"1abc", "2xyz"}));
    EXPECT_EQ(p.GetDBAccessor().GetValue<glm::mat4>("default::pdb::1abc", glm::mat4(0)), m);
    EXPECT_TRUE(p.DeletePDB("default", "1abc"));
    EXPECT_EQ(p.GetPDBs("default"), std::vector<std::string>{"2xyz"});
    EXPECT_TRUE(p.GetPDBs("exp2").empty());

    EXPECT_TRUE(p.CreateLabel("default", "Nucleus"));
    EXPECT_TRUE(p.CreateLabel("default", "Nucleus")); // stored once
    EXPECT_TRUE(p.CreateLabel("default", "Axon"));
    const auto labels = p.GetDBAccessor().GetDirectoryValues<std::string>("default::labels::");
    ASSERT_EQ(labels.size(), 2u);
    // "default::labels::" + "YYYY-MM-DDTHH:MM:SSZ" + text
    for (const auto& [key, text] : labels)
    {
        const std::string prefix = "default::labels::";
        ASSERT_EQ(key.size(), prefix.size() + 20 + text.size()) << key;
        const std::string stamp = key.substr(prefix.size(), 20);
        const char* digits = "dddd-dd-ddTdd:dd:ddZ";
        for (size_t i = 0; i < 20; ++i)
        {
            EXPECT_TRUE(digits[i] == 'd' ? std::isdigit(stamp[i]) != 0 : stamp[i] == digits[i])
                << key;
        }
        EXPECT_TRUE(key.ends_with(text));
    }
    EXPECT_TRUE(p.DeleteLabel("default", "Nucleus"));
    EXPECT_FALSE(p.DeleteLabel("default", "Nucleus"));
    EXPECT_EQ(p.GetDBAccessor().GetDirectoryValues<std::string>("default::labels::").size(), 1u);
}

TEST(ProjectIOMetadataOperations, BlockHashFollowsTheBlocks)
{
    Fixture f;
    Project& p = f.project;
    EXPECT_EQ(p.GetBlockHash(), "");
    const std::string hash = p.CreateBlockHash();
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(p.GetBlockHash(), hash);
    EXPECT_EQ(p.CreateBlockHash(), hash);
    p.AddBlock(MakeBlock(Raster::R8, glm::ivec3(8), 0, 3, false, 5), 0, 3, {}, false);
    EXPECT_NE(p.CreateBlockHash(), hash);
    Project empty = CreateProject(f.dir.Path(), "empty", false);
    EXPECT_EQ(empty.CreateBlockHash(), "");
}

TEST(ProjectIOMetadataOperations, MaskColorMapIsMadeAndUpdated)
{
    Fixture f;
    Project& p = f.project;
    DBAccessor db = p.GetDBAccessor();
    p.UpdateMaskColorMap("default", {}, {}, false);
    EXPECT_FALSE(db.Exists("default::maskColorMap::1"));
    p.UpdateMaskColorMap("default", {}, {}, true);
    Raster map = db.GetValue<Raster>("default::maskColorMap::1", Raster());
    ASSERT_TRUE(map.Valid());
    EXPECT_EQ(map.GetDataType(), Raster::RGBA8);
    EXPECT_EQ(map.GetSize(), glm::ivec3(256, 256, 1));
    const uint8_t* t = map.GetData();
    EXPECT_EQ(t[0] | t[1] | t[2] | t[3], 0); // id 0
    EXPECT_EQ(t[4 * 1 + 1], 255);            // id 1: (127, 255, 0)
    EXPECT_EQ(t[4 * 25 + 0], 127);           // id 25 repeats id 1
    p.UpdateMaskColorMap("default", {300, 7}, {glm::ivec4(1, 2, 3, 4), glm::ivec4(300, -5, 9, 255)},
                         false);
    map = db.GetValue<Raster>("default::maskColorMap::1", Raster());
    t = map.GetData();
    EXPECT_EQ(t[4 * 300 + 0], 1);
    EXPECT_EQ(t[4 * 300 + 3], 4);
    EXPECT_EQ(t[4 * 7 + 0], 255); // clamped
    EXPECT_EQ(t[4 * 7 + 1], 0);
    // Another experiment has a map of its own.
    EXPECT_FALSE(db.Exists("exp2::maskColorMap::1"));
}

namespace
{
PDBMolecule CachedMolecule(const std::string& name)
{
    PDBMolecule molecule;
    molecule.name = name;
    PDBChain& chain = molecule.chains.emplace_back();
    chain.id[0] = 'A';
    PDBAtom atom;
    std::memcpy(atom.name, " CA ", 4);
    atom.serial = 7;
    chain.atoms.push_back(atom);
    chain.residues.emplace_back().atoms.push_back(atom);
    return molecule;
}

void WriteCache(const std::string& name, const std::string& bytes)
{
    const auto path = Qe::FileSystem::GetAbsolutePath(name + ".bin", Qe::Location::ProgramData);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(ProjectIOEmbedPDBs, CachedStructuresGoIntoTheStoreByteForByte)
{
    VeTest::EngineSandbox sandbox("");
    VeTest::TempDir dir;
    Project project = ProjectTest::Convert(dir.Path(), "m", Raster::R8, glm::ivec3(8), 1, 1);

    const std::string cached = MoleculeSerialisation::EncodeMolecule(CachedMolecule("1ABC"));
    WriteCache("1ABC", cached);
    WriteCache("BROKEN", cached.substr(0, 40));
    for (const char* name : {"1ABC", "NOCACHE", "BROKEN"})
        EXPECT_TRUE(project.SetPDB("default", name, glm::mat4(1.0f)));
    DBAccessor db = project.GetDBAccessor();
    db.PutRaw("default::embeddedPDBs::1ABC", "stale");

    VeTest::LogCapture log;
    EXPECT_FALSE(project.EmbedPDBs("default"));
    EXPECT_TRUE(log.Contains("The cached structure BROKEN cannot be read")) << log.Text();
    std::string stored;
    ASSERT_TRUE(db.GetRaw("default::embeddedPDBs::1ABC", stored));
    EXPECT_EQ(stored, cached);
    EXPECT_FALSE(db.Exists("default::embeddedPDBs::NOCACHE"));
    EXPECT_FALSE(db.Exists("default::embeddedPDBs::BROKEN"));
    EXPECT_FALSE(project.EmbedPDBs("missing"));
}
