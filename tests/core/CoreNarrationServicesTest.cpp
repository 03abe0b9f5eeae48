// What the narration player asks of a windowed Core while it converts an old narration:
// whether the library project the recording opened is still on its way.
#include "core/detail/CoreNarrationServices.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

#include <string>

TEST(CoreNarrationServices, AProjectIsPendingWhileTheOpenedLibraryProjectHasNotLoaded)
{
    VeTest::EngineScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    VeTest::TempDir folder;
    Core core(glm::ivec2(96, 96), true, true);
    StateSync::WorldState* world = core.GetWorldState();
    VolumeLibrary* library = core.GetVolumeLibrary();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(library, nullptr);
    CoreNarrationServices services(&core);
    const auto open = [&](const std::string& name)
    {
        StateSync::WorldStateFields::SetStringField(world->m_sections,
                                                    StateSync::OpenedProjectSection, name);
    };

    VolumeLibrary::LibraryEntry entry;
    entry.name = "Pending cube";
    entry.path = (folder.Path() / "cube.veg").string();
    library->PutEntry(entry, "", false);
    VolumeLibrary::LibraryEntry notes;
    notes.name = "Notes";
    notes.path = (folder.Path() / "notes.txt").string();
    library->PutEntry(notes, "", false);

    struct Case
    {
        const char* opened;
        bool pending;
    };
    // No project current: only a library entry that is a project file waits.
    for (const Case& c : {Case{"", false}, Case{"\n", false}, Case{"Not in the library", false},
                          Case{"Notes", false}, Case{"Pending cube", true}})
    {
        open(c.opened);
        EXPECT_EQ(services.IsProjectPending(), c.pending) << "opened \"" << c.opened << '"';
    }

    // A current project with no blocks to stream counts as loaded.
    auto* project = new VoxelProject(nullptr, false);
    project->SetIsCurrent(true);
    core.SetProject(project);
    ASSERT_EQ(core.GetCurrentProject(), project);
    open("Pending cube");
    EXPECT_FALSE(services.IsProjectPending());
    core.CloseProjects();
    EXPECT_TRUE(services.IsProjectPending());
    open("");
    library->DeleteEntry("Pending cube");
    library->DeleteEntry("Notes");
}
