#include "foundation/meshmanager/MeshManager.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "support/ClosedMeshes.h"
#include "support/ConfigSandbox.h"
#include "support/MeshSetFakes.h"
#include "support/SurfaceMeshes.h"

#include <gtest/gtest.h>

namespace
{
std::shared_ptr<SurfaceMesh> TaggedMesh(const std::string& name,
                                        const std::vector<std::string>& tags)
{
    auto mesh = VeTest::MakeSurfaceMesh(name, VeTest::Icosphere(0, 1.0f), glm::vec3(0.0f), false);
    mesh->SetTagNames(tags);
    return mesh;
}

struct ManagerFixture
{
    VeTest::ConfigSandbox config;
    VeTest::TempStore store;
    std::shared_ptr<VeTest::FakeSession> session = std::make_shared<VeTest::FakeSession>();
    std::unique_ptr<MeshManager> manager = std::make_unique<MeshManager>();

    ManagerFixture()
    {
        manager->SetSession(session);
        manager->LoadTagsFromDB(store.Db());
    }
};
} // namespace

// A new manager (every opened project, every short-lived manager of a mesh file job) leaves
// the user's extraction settings as they are; a first start gets the defaults.
TEST(MeshManager, ConstructionKeepsTheUsersExtractionSettings)
{
    VeTest::ConfigSandbox config;
    ConfigManager::SetBoolVariable("mcSimpl", true);
    ConfigManager::SetFloatVariable("mcSmoothness", 3.0f);
    {
        MeshManager first;
        MeshManager second;
    }
    EXPECT_TRUE(ConfigManager::GetBoolVariable("mcSimpl"));
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 3.0f);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("mcConnectedComponents"));
}

TEST(MeshManager, OpacityFollowsTheRuleInForceAndTheGlobalOpacity)
{
    struct Case
    {
        float global;
        std::vector<std::pair<std::string, float>> tags; // opacity < 0: not in the map
        bool highest;
        float expected;
    };
    const Case cases[] = {
        {0.3f, {{"a", 0.5f}, {"b", 0.9f}}, true, 0.9f},
        {0.3f, {{"a", 0.5f}, {"b", 0.9f}}, false, 0.3f},
        {0.6f, {{"a", 0.5f}, {"b", 0.9f}}, false, 0.5f},
        {1.5f, {}, true, 1.0f},
        {0.4f, {}, false, 0.4f},
        {0.4f, {{"new1", -1.0f}, {"new2", -1.0f}}, true, 1.0f},
        {0.4f, {{"new1", -1.0f}, {"new2", -1.0f}}, false, 0.4f},
    };
    for (const Case& c : cases)
    {
        ManagerFixture f;
        ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", c.highest);
        f.manager->SetSurfaceGlobalOpacity(c.global);
        std::vector<std::string> names;
        for (const auto& [name, opacity] : c.tags)
        {
            names.push_back(name);
            if (opacity >= 0.0f)
                f.manager->SetTagOpacity(name, opacity, false);
        }
        EXPECT_FLOAT_EQ(f.manager->GetMeshOpacity(TaggedMesh("m", names)), c.expected)
            << c.global << (c.highest ? " highest" : " lowest");
        // Tags missing from the map join it at 1.0.
        for (const auto& name : names)
            EXPECT_EQ(f.manager->GetTagOpacities().count(name), 1u);
        EXPECT_EQ(f.manager->GetUseHighestTagOpacity(),
                  names.empty() ? f.manager->GetUseHighestTagOpacity() : c.highest);
    }

    // While following a session or a narration (playing or paused) its rule holds.
    ManagerFixture f;
    ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", false);
    f.manager->SetSurfaceGlobalOpacity(0.3f);
    f.manager->SetTagOpacity("a", 0.8f, false);
    f.session->useHighest = true;
    for (const auto& [client, narration] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{0, 3}})
    {
        f.session->clientState = client;
        f.session->narrationState = narration;
        EXPECT_FLOAT_EQ(f.manager->GetMeshOpacity(TaggedMesh("m", {"a"})), 0.8f);
    }
    f.session->clientState = f.session->narrationState = 0;
    EXPECT_FLOAT_EQ(f.manager->GetMeshOpacity(TaggedMesh("m", {"a"})), 0.3f);
}

TEST(MeshManager, TagOpacitiesAreStoredWhenAskedAndSharedAlways)
{
    ManagerFixture f;
    f.manager->SetTagOpacity("bone", 0.25f, true);
    f.manager->SetTagOpacity("skin", 0.5f, false);
    EXPECT_EQ(f.store.Db().GetNamedValue<float>("tagOpacities::bone", -1.0f), 0.25f);
    EXPECT_FALSE(f.store.Has("tagOpacities::skin"));
    ASSERT_EQ(f.session->sentTagOpacities.size(), 2u);
    EXPECT_EQ(f.session->sentTagOpacities[1].size(), 2u);
    f.manager->SetSurfaceGlobalOpacity(0.7f);
    EXPECT_EQ(f.session->sentGlobal, std::vector<float>{0.7f});

    // Stored tags come back with their opacities (1 without one), grade 0, time 0.
    f.store.Db().SetNamedValue("meshTags", std::vector<std::string>{"bone", "fat"});
    MeshManager reopened;
    reopened.LoadTagsFromDB(f.store.Db());
    EXPECT_EQ(reopened.GetTagOpacities(),
              (std::map<std::string, float>{{"bone", 0.25f}, {"fat", 1.0f}}));
    ASSERT_EQ(reopened.GetTags().size(), 2u);
    EXPECT_EQ(reopened.GetTags().at("fat")->name, "fat");
    EXPECT_EQ(reopened.GetTags().at("fat")->grade, 0);
}

TEST(MeshManager, ColoursComeFromTheStoredThenTheNewMapsElseGrey)
{
    ManagerFixture f;
    f.store.Db().SetNamedValue("meshColors::kidney", glm::vec3(10.0f, 20.0f, 30.0f));
    f.store.Db().SetNamedValue("meshColors::a:b", glm::vec3(1.0f, 2.0f, 3.0f));
    auto set = std::make_shared<MeshSet>(nullptr, false);
    f.manager->LoadMeshesFromDB(set);
    EXPECT_EQ(f.manager->GetMeshColor(TaggedMesh("kidney", {})), glm::vec3(10.0f, 20.0f, 30.0f));
    // A scanned key names its mesh by what follows the last ':'.
    EXPECT_EQ(f.manager->GetMeshColor(TaggedMesh("b", {})), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(f.manager->GetMeshColor(TaggedMesh("nowhere", {})), glm::vec3(204.0f));
    EXPECT_EQ(f.manager->GetMeshColors().at("nowhere"), glm::vec3(204.0f));
}

TEST(MeshManager, HoverAndSelectionHighlightAndTheSelectionIsSentOncePerChange)
{
    ManagerFixture f;
    auto a = TaggedMesh("a", {}), b = TaggedMesh("b", {});
    f.manager->SetSelectedMesh(a);
    EXPECT_TRUE(a->IsHighlighted());
    // Hovering the selected mesh and then nothing leaves it highlighted.
    f.manager->SetHoveredMesh(a, 0);
    f.manager->SetHoveredMesh(nullptr, 0);
    EXPECT_TRUE(a->IsHighlighted());
    // Selecting another while one is hovered un-highlights the previous selection only.
    f.manager->SetHoveredMesh(b, 1);
    auto c = TaggedMesh("c", {});
    f.manager->SetSelectedMesh(c);
    EXPECT_FALSE(a->IsHighlighted());
    EXPECT_TRUE(b->IsHighlighted());
    EXPECT_TRUE(c->IsHighlighted());
    f.manager->SetSelectedMesh(c);
    EXPECT_EQ(f.session->sentSelections, (std::vector<std::string>{"a", "c"}));
    // The update ends hovering.
    f.manager->Update();
    EXPECT_FALSE(b->IsHighlighted());
    EXPECT_EQ(f.manager->GetHoveredMesh(1), nullptr);
}

// The shared state is adopted every frame once received: opacities refresh the set, a
// known selected name selects, an unknown one keeps the selection, an empty one clears
// it, and nothing adopted is sent back.
TEST(MeshManager, TheSharedStateIsAdoptedWithoutBeingSentBack)
{
    ManagerFixture f;
    auto host = std::make_shared<VeTest::FakeHost>();
    auto set = std::make_shared<MeshSet>(host, false);
    f.session->boundSet = set;
    auto a = TaggedMesh("a", {"t"}), b = TaggedMesh("b", {});
    set->AddMesh(a);
    set->AddMesh(b);
    f.manager->SetSelectedMesh(b);
    f.session->sentSelections.clear();

    f.session->received = true;
    f.session->tagOpacities = {{"t", 0.2f}};
    f.session->globalOpacity = 0.6f;
    f.session->useHighest = !f.manager->GetUseHighestTagOpacity();
    f.manager->SetAreMenusDirty(false, false);
    f.session->selected = "a";
    f.manager->Update();
    EXPECT_EQ(f.manager->GetTagOpacities(), (std::map<std::string, float>{{"t", 0.2f}}));
    EXPECT_EQ(f.manager->GetSurfaceGlobalOpacity(), 0.6f);
    EXPECT_EQ(f.manager->GetAreMenusDirty(), std::make_pair(true, true));
    EXPECT_EQ(f.manager->GetSelectedMesh(), a);
    EXPECT_FALSE(b->IsHighlighted());

    f.session->selected = "unknown";
    f.manager->Update();
    EXPECT_EQ(f.manager->GetSelectedMesh(), a);
    f.session->selected.clear();
    for (int frame = 0; frame < 3; ++frame)
        f.manager->Update();
    EXPECT_EQ(f.manager->GetSelectedMesh(), nullptr);
    EXPECT_TRUE(f.session->sentSelections.empty());
}

TEST(MeshManager, RecordsAreDeletedAllSevenAndMaterialsCopiedOnlyWithImages)
{
    ManagerFixture f;
    const char* prefixes[] = {
        "meshes::",           "meshBoundingBoxes::", "meshMeta::",     "meshColors::",
        "meshSpecificTags::", "meshMaterials::",     "meshTransform::"};
    for (const char* prefix : prefixes)
        f.store.PutRaw(std::string(prefix) + "liver", "x");
    f.store.PutRaw("meshes::kidney", "x");
    f.manager->DeleteMeshRecords("");
    EXPECT_TRUE(f.store.Has("meshes::liver"));
    f.manager->DeleteMeshRecords("liver");
    for (const char* prefix : prefixes)
        EXPECT_FALSE(f.store.Has(std::string(prefix) + "liver")) << prefix;
    EXPECT_TRUE(f.store.Has("meshes::kidney"));

    // Without a material record nothing is written; with images every target gets a copy.
    f.manager->CopyMeshMaterials("kidney", {"k1", "k2"});
    EXPECT_FALSE(f.store.Has("meshMaterials::k1"));
    MeshMaterialRecord record;
    record.rasterType = 1;
    record.width = record.height = record.depth = 1;
    record.blob = std::string("\xff\xff\xff\xff\x03\x00\x00\x00", 8) + "rgb";
    f.store.PutRaw("meshMaterials::kidney", record.Encode());
    f.store.PutRaw("meshMaterials::k2", "old");
    f.manager->CopyMeshMaterials("kidney", {"k1", "k2"});
    EXPECT_EQ(f.store.Raw("meshMaterials::k1"), record.Encode());
    EXPECT_EQ(f.store.Raw("meshMaterials::k2"), record.Encode());

    f.manager->SaveMeshTransform(glm::mat4(2.0f), "kidney");
    f.manager->SaveMeshSetTransform(glm::mat4(3.0f));
    EXPECT_EQ(f.store.Db().GetNamedValue("meshTransform::kidney", glm::mat4(1.0f)),
              glm::mat4(2.0f));
    EXPECT_EQ(f.store.Db().GetNamedValue("meshTransform", glm::mat4(1.0f)), glm::mat4(3.0f));
}
