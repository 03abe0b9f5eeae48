#include "menustates/meshreview/MeshReviewMenuState.h"

#include "../MenuFixture.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "projectfileio/DBAccessor.h"
#include "projects/voxelproject/ProjectMeshServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qescene/RenderProxy.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// A project that opened no file gets the mesh set opening would give it.
struct VoxelProjectTestAccess
{
    static void GiveMeshSet(VoxelProject& project, ProjectServices* core)
    {
        project.ReplaceMeshSet(ProjectMeshServices::MakeMeshSet(&project, core, false));
    }
};

namespace
{
class MeshReviewTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
    }

    // A current project whose mesh manager holds the meshes with their grades.
    VoxelProject* OpenProject(const std::vector<std::pair<std::string, int>>& meshes)
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        if (!project->GetMeshSetPtr())
            VoxelProjectTestAccess::GiveMeshSet(*project, m_core.get());
        std::vector<std::string> names;
        for (const auto& mesh : meshes)
            names.push_back(mesh.first);
        ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(m_dir.Path() / "meta", true);
        db.SetNamedValue<std::vector<std::string>>("meshTags", names);
        project->GetMeshManager()->LoadTagsFromDB(db);
        for (const auto& [name, tag] : project->GetMeshManager()->GetTags())
            for (const auto& mesh : meshes)
                if (mesh.first == name)
                    tag->grade = mesh.second;
        m_core->SetProject(project);
        return project;
    }
    MeshReviewMenuState* Push()
    {
        auto* state = m_menus->PushState<MeshReviewMenuState>();
        m_menus->OnTick(0.016f);
        return state;
    }
    GuiElement* Find(const char* name) const
    {
        return m_menus->GetFrontState()->GetRoot()->FindChild(name);
    }
    ScrollWindow* List() const { return dynamic_cast<ScrollWindow*>(Find("ScrollList")); }
    std::vector<std::string> Column(const char* label) const
    {
        std::vector<std::string> texts;
        List()->ForEachChild([&](GuiElement* row)
                             { texts.push_back(Text(row->FindChild(label))); });
        return texts;
    }
    void Act(const std::string& action, const std::string& argument = "", uint64_t mask = 1)
    {
        SendAction(action, argument, mask);
        m_menus->OnTick(0.016f);
    }

    VeTest::TempDir m_dir;
};

TEST_F(MeshReviewTest, TheListShowsProgressAndSortsByNameOrStatus)
{
    OpenProject({{"Banana", 2}, {"apple", 1}, {"cherry", 0}});
    Push();
    EXPECT_EQ(Text(Find("ProgressLabel")), "Progress Reviewed: 2 / 3");
    // Case is ignored: "apple" before "Banana".
    EXPECT_EQ(Column("ButtonLabel"), (std::vector<std::string>{"apple", "Banana", "cherry"}));
    EXPECT_EQ(Column("ButtonStatusLabel"), (std::vector<std::string>{"Good", "Bad", "Unreviewed"}));
    EXPECT_EQ(Text(Find("TextName")), "<b>Name</b> \xE2\x96\xB2");
    EXPECT_EQ(Text(Find("TextType")), "<b>Status</b> ");
    EXPECT_EQ(List()->GetContentLength(), 180.0f);
    EXPECT_EQ(List()->GetChild(2)->GetLayoutRules()[1].value, 120.0f);

    const struct
    {
        const char* action;
        std::vector<std::string> names;
        const char* nameHeader;
        const char* statusHeader;
    } steps[] = {
        {"sort_name", {"cherry", "Banana", "apple"}, "<b>Name</b> \xE2\x96\xBC", "<b>Status</b> "},
        {"sort_name", {"apple", "Banana", "cherry"}, "<b>Name</b> \xE2\x96\xB2", "<b>Status</b> "},
        {"sort_type", {"Banana", "apple", "cherry"}, "<b>Name</b> ", "<b>Status</b> \xE2\x96\xB2"},
        {"sort_type", {"cherry", "apple", "Banana"}, "<b>Name</b> ", "<b>Status</b> \xE2\x96\xBC"},
    };
    for (const auto& step : steps)
    {
        Act(step.action);
        EXPECT_EQ(Column("ButtonLabel"), step.names) << step.action;
        EXPECT_EQ(Text(Find("TextName")), step.nameHeader);
        EXPECT_EQ(Text(Find("TextType")), step.statusHeader);
    }
    EXPECT_EQ(dynamic_cast<Label*>(Find("TextName"))->GetColor(), glm::ivec4(150, 150, 150, 200));
    EXPECT_EQ(dynamic_cast<Label*>(Find("TextType"))->GetColor(), glm::ivec4(255));
}

TEST_F(MeshReviewTest, AClickPicksTheReviewedMeshAndOnlyItsRowIsLit)
{
    VoxelProject* project = OpenProject({{"alpha", 0}, {"beta", 0}});
    Push();
    Act("mesh_action", "beta");
    ASSERT_NE(project->GetMeshSetPtr()->GetReviewedTag(), nullptr);
    EXPECT_EQ(project->GetMeshSetPtr()->GetReviewedTag()->name, "beta");
    EXPECT_EQ(List()->GetChild(1)->FindChild("Button")->GetRenderProxy().GetColor(),
              ThemeColour("Accent"));
    EXPECT_NE(List()->GetChild(0)->FindChild("Button")->GetRenderProxy().GetColor(),
              ThemeColour("Accent"));
    // A name the manager does not hold is ignored.
    Act("mesh_action", "gamma");
    EXPECT_EQ(project->GetMeshSetPtr()->GetReviewedTag()->name, "beta");
    // Grades set by the review tool show at the next rebuild.
    project->GetMeshManager()->GetTags()["alpha"]->grade = 1;
    Act("meshReview_update");
    EXPECT_EQ(Text(Find("ProgressLabel")), "Progress Reviewed: 1 / 2");
}

TEST_F(MeshReviewTest, LongNamesAreCutWithAnEllipsisButRowsCarryTheWholeName)
{
    TextEngine& engine = TextEngine::Instance();
    const int32_t font = engine.GetFontStyle("Large");
    std::string longName = "m";
    while (engine.MeasureText(longName, font).x <= 540)
        longName += "m";
    OpenProject({{longName, 0}});
    Push();
    GuiElement* row = List()->GetChild(0);
    const std::string shown = Text(row->FindChild("ButtonLabel"));
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_LT(engine.MeasureText(shown.substr(0, shown.size() - 3), font).x, 510);
    EXPECT_EQ(dynamic_cast<GuiWidget*>(row->FindChild("Button"))->GetArgument(), longName);
    auto* state = dynamic_cast<MeshReviewMenuState*>(m_menus->GetFrontState());
    // A name that fits is kept whole; a cut never splits a character.
    EXPECT_EQ(state->AbbreviateName("short"), "short");
    std::string accented;
    while (engine.MeasureText(accented, font).x <= 540)
        accented += "\xC3\xA9";
    const std::string cut = state->AbbreviateName(accented);
    EXPECT_EQ(cut.size() % 2, 1u) << "whole two-byte characters and the ellipsis";
}

TEST_F(MeshReviewTest, ReturnLeavesReviewModeAndBackPopsTwoStates)
{
    VoxelProject* project = OpenProject({{"alpha", 0}});
    project->GetMeshSetPtr()->SetMeshReviewMode(true);
    ASSERT_TRUE(project->GetMeshSetPtr()->GetMeshReviewMode());
    const size_t base = m_menus->GetStateCount();
    m_menus->PushState<DefaultMenuState>();
    Push();
    Act("meshReview_return");
    EXPECT_FALSE(project->GetMeshSetPtr()->GetMeshReviewMode());
    EXPECT_EQ(m_menus->GetStateCount(), base + 1);

    project->GetMeshSetPtr()->SetMeshReviewMode(true);
    Push()->OnBack();
    EXPECT_EQ(m_menus->GetStateCount(), base);
    EXPECT_TRUE(project->GetMeshSetPtr()->GetMeshReviewMode());
}

TEST_F(MeshReviewTest, WithoutAProjectTheMenuIsInertAndOnlyWarns)
{
    VeTest::LogCapture log;
    MeshReviewMenuState* state = Push();
    EXPECT_EQ(state->GetMenuID(), IState::Default);
    EXPECT_EQ(List()->GetChildCount(), 0u);
    Act("sort_name");
    EXPECT_TRUE(log.Contains("Unknown event: sort_name"));
    log.Clear();
    Act("other_documents_action", "", 2);
    EXPECT_FALSE(log.Contains("Unknown event"));
}

TEST_F(MeshReviewTest, AnEmptyMeshListShowsNoRows)
{
    OpenProject({});
    Push();
    EXPECT_EQ(Text(Find("ProgressLabel")), "Progress Reviewed: 0 / 0");
    EXPECT_EQ(List()->GetContentLength(), 0.0f);
    EXPECT_EQ(Text(Find("TextName")), "<b>Name</b> \xE2\x96\xB2");
}
} // namespace
