// The multivariate data tool in the engine, held by simulated hands, on a project with an
// imported CSV table of five variables: the radial shows and hides the scatter plot (its axes
// in the picture), the menu steps through the data sources (one text per source) and puts
// variables on the plot's axis slots, swapping a taken slot, sharing the axis index and
// refreshing the other hand's menu; bad choices are ignored with a warning. With one project,
// with an attached bound one (the room project stays current) and with the attached one
// current (it has no table: the tool is disabled and the menu lists nothing).
#include "configsettings/ConfigManager.h"
#include "support/TempDir.h"
#include "support/ToolSessionMenus.h"

#include "foundation/multivariatedata/visualization/DataSource.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "projectfileio/Project.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/multivariatetool/MultivariateDataToolLogic.h"
#include "toolchain/tools/multivariatetool/MultivariateDataToolMenuHandler.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
const std::vector<std::string> kVariables = {"cell_id", "volume", "area", "intensity", "depth"};

using VeTest::Action;

class MultivariateDataToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        std::string text;
        for (size_t i = 0; i < kVariables.size(); ++i)
            text += (i ? "," : "") + kVariables[i];
        text += "\n";
        for (int row = 0; row < 30; ++row)
            text += std::to_string(row) + "," + std::to_string(row * 1.5) + "," +
                    std::to_string(40 - row) + "," + std::to_string((row * 7) % 11) + "," +
                    std::to_string(row % 4) + "\n";
        m_csv = m_dir.Path() / "cells.csv";
        std::ofstream(m_csv) << text;

        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        const std::string csv = m_csv.string();
        options.prepareProject = [csv](ProjectIO::Project& project)
        { ASSERT_TRUE(project.ImportMultivariateDataCSV(project.GetCurrentExperiment(), csv)); };
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            return;
        m_session->SelectTool("MultivariateDataTool");
        // The stored table's source, as a user steps to it: the attached project, opened
        // after the room project, shared source 0 (it has no table).
        m_session->Client().UpdateMVDSource(MVD::DataSource_Stored);
        m_session->Frames(1);
    }
    VeTest::ToolSession& S() { return *m_session; }
    MultivariateDataToolLogic& Logic() { return *S().Find<MultivariateDataToolLogic>(kPrimary); }
    MultivariateDataToolMenuHandler& Menu(int hand = kPrimary)
    {
        return *S().Find<MultivariateDataToolMenuHandler>(hand);
    }
    RadialMenuComponent& Radial() { return *S().Find<RadialMenuComponent>(kPrimary); }
    MVD::Visualization* View(MVD::DataSource source = MVD::DataSource_Stored)
    {
        auto& views = S().Current()->GetMultivariateDataMap();
        const auto found = views.find(source);
        return found == views.end() ? nullptr : found->second.get();
    }
    std::string Text(GuiElement* root, const char* name)
    {
        auto* label = root ? dynamic_cast<Label*>(root->FindChild(name)) : nullptr;
        return label ? label->GetText() : "<none>";
    }
    ScrollWindow* List(GuiElement* root)
    {
        return dynamic_cast<ScrollWindow*>(root->FindChild("variables_scrollwindow"));
    }
    // The radio of the variable's row, and its choice (-1 without the row).
    int Choice(GuiElement* root, const std::string& variable)
    {
        int choice = -1;
        List(root)->ForEachChild(
            [&](GuiElement* row)
            {
                if (row->GetName() == variable)
                    if (auto* radio = dynamic_cast<RadioButton*>(row->FindChild("radio_button")))
                        choice = radio->GetSelectedIndex();
            });
        return choice;
    }
    glm::ivec4 SharedAxes()
    {
        return S().GetCore().GetWorldState()->Get<glm::ivec4>(
            StateSync::WorldStateBlock::MVDAxisIndex);
    }
    // A touch-pad press re-arms the logic's button, then the radial's Up button is chosen.
    void ChooseUp()
    {
        VeTest::ChooseOnRadial(S(), kPrimary, Logic(), Radial(), glm::vec2(0.0f, 0.9f));
    }
    // The hand's menu loaded as the menus load it; the test owns the root.
    GuiElement* Load(int hand = kPrimary)
    {
        m_roots.emplace_back(Menu(hand).LoadMenu());
        return m_roots.back().get();
    }

    std::vector<std::unique_ptr<GuiElement>> m_roots;
    VeTest::TempDir m_dir;
    std::filesystem::path m_csv;
    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(MultivariateDataToolSession, TheRadialShowsAndHidesThePlot)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    if (GetParam().attachedCurrent)
    {
        // The button follows the current (attached) project's plot of the source, not the
        // room project's; without such a plot the press empties it.
        if (View())
            View()->SetIsVisible(false);
        auto& room = S().Project()->GetMultivariateDataMap();
        ASSERT_NE(room.find(MVD::DataSource_Stored), room.end());
        room[MVD::DataSource_Stored]->SetIsVisible(true);
        EXPECT_FALSE(Logic().OnButtonPress(S().Controller(kPrimary), nullptr, kTouchpad));
        EXPECT_EQ(Radial().GetButtonLabel(RadialUp), View() ? "Show Scatter Plot" : "");
        return;
    }
    EXPECT_FALSE(Logic().IsDisabled());
    MVD::Visualization* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(S().Current()->GetCurrentMultivariateDataSource(), MVD::DataSource_Stored);
    view->SetIsVisible(true);
    // Neither press is consumed: the radial menu sees the touch pad too.
    EXPECT_FALSE(
        Logic().OnButtonPress(S().Controller(kPrimary), nullptr, Qe::VR::IController::Trigger));
    EXPECT_FALSE(Logic().OnButtonPress(S().Controller(kPrimary), nullptr, kTouchpad));
    EXPECT_EQ(Radial().GetButtonLabel(RadialUp), "Hide Scatter Plot");

    const glm::ivec2 size(160, 120);
    // A frame's plot geometry is drawn and emptied with it: the plot queues it once more
    // between frames, so that the picture draws what a frame would.
    view->Update();
    const Raster shown = S().Picture(size, "plot-shown");
    ChooseUp();
    EXPECT_FALSE(view->GetIsVisible());
    // The next press offers the opposite.
    Logic().OnButtonPress(S().Controller(kPrimary), nullptr, kTouchpad);
    EXPECT_EQ(Radial().GetButtonLabel(RadialUp), "Show Scatter Plot");
    view->Update();
    const Raster hidden = S().Picture(size, "plot-hidden");
    // The plot's axes and points leave the picture with it.
    ASSERT_TRUE(shown.Valid() && hidden.Valid());
    int differing = 0;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* a = shown.GetScanLinePtr(y, 0, false);
        const uint8_t* b = hidden.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < 3 * size.x; ++x)
            differing += std::abs(int(a[x]) - int(b[x])) > 24 ? 1 : 0;
    }
    EXPECT_GT(differing, 100);
    ChooseUp();
    EXPECT_TRUE(view->GetIsVisible());

    // Without any column in any source the tool is disabled (the tables come back after).
    std::vector<std::pair<MVD::DataSource, MVD::DataTable>> tables;
    for (auto& [source, each] : S().Current()->GetMultivariateDataMap())
        if (each)
        {
            tables.emplace_back(source, each->GetDataTable());
            each->SetDataTable(MVD::DataTable());
        }
    EXPECT_TRUE(Logic().IsDisabled());
    for (auto& [source, table] : tables)
        S().Current()->GetMultivariateDataMap()[source]->SetDataTable(table);
    EXPECT_FALSE(Logic().IsDisabled());
}

TEST_P(MultivariateDataToolSession, TheMenuStepsSourcesAndPutsVariablesOnTheAxes)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    GuiElement* root = Load();
    ASSERT_NE(root, nullptr);
    if (GetParam().attachedCurrent)
    {
        EXPECT_EQ(List(root)->GetChildCount(), 0u);
        return;
    }
    EXPECT_EQ(Text(root, "label_source"), "Annotation");
    // Five rows numbered 1/5 to 5/5, 175 points apart.
    ScrollWindow* list = List(root);
    ASSERT_EQ(list->GetChildCount(), 5u);
    EXPECT_FLOAT_EQ(list->GetContentLength(), 875.0f);
    std::vector<std::string> numbers;
    list->ForEachChild([&](GuiElement* row) { numbers.push_back(Text(row, "var_number")); });
    EXPECT_EQ(numbers, (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5"}));

    // B = "cell_id" (column 0, with an underscore) on slot 0, A = "area" (column 2) on slot 2.
    MVD::Visualization& view = *View();
    for (int slot = 0; slot < 4; ++slot)
        view.SetAxisColumn(-1, slot);
    view.SetAxisColumn(0, 0);
    view.SetAxisColumn(2, 2);
    root = Load();
    ASSERT_EQ(Choice(root, "cell_id"), 1);
    ASSERT_EQ(Choice(root, "area"), 3);
    // Choice 3 (slot 2) for B swaps them, shares the axis index and marks both menus.
    Menu().OnEvent(Action("var_cell_id", "3"));
    EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(2, -1, 0, -1));
    EXPECT_EQ(SharedAxes(), view.GetAxisIndex());
    EXPECT_EQ(Choice(root, "cell_id"), 3);
    EXPECT_EQ(Choice(root, "area"), 1);
    EXPECT_EQ(view.GetAreMenusDirty(), (std::array<bool, 2>{true, true}));

    // The other hand's menu takes the change at its update, and clears the pair.
    GuiElement* other = Load(kSecondary);
    Menu(kSecondary).OnEvent(Action("var_volume", "2"));
    EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(2, 1, 0, -1));
    EXPECT_EQ(Choice(other, "volume"), 2);
    EXPECT_EQ(Choice(root, "volume"), 0);
    Menu().Update(0.0f);
    EXPECT_EQ(Choice(root, "volume"), 2);
    EXPECT_EQ(view.GetAreMenusDirty(), (std::array<bool, 2>{false, false}));

    // Choice 0 clears the variable's slot; for a variable on no slot it changes nothing.
    Menu().OnEvent(Action("var_volume", "0"));
    EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(2, -1, 0, -1));
    Menu().OnEvent(Action("var_depth", "0"));
    EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(2, -1, 0, -1));
    // A move to a free slot leaves the old one.
    Menu().OnEvent(Action("var_area", "4"));
    EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(-1, -1, 0, 2));

    // Bad choices and unknown variables are ignored with a warning.
    const struct
    {
        const char* action;
        const char* argument;
    } bad[] = {{"var_area", "5"},
               {"var_area", "-1"},
               {"var_area", "two"},
               {"var_area", ""},
               {"var_nothing", "1"}};
    for (const auto& b : bad)
    {
        S().Log().Clear();
        Menu().OnEvent(Action(b.action, b.argument));
        EXPECT_EQ(view.GetAxisIndex(), glm::ivec4(-1, -1, 0, 2)) << b.action << b.argument;
        EXPECT_TRUE(S().Log().Contains("is ignored")) << b.action << " " << b.argument;
    }

    // Back from 1 to 0, and from 0 to 3: the source follows through the shared world state,
    // with one text for source 3 whether stepped to or loaded on.
    Menu().OnEvent(Action("previous_source"));
    EXPECT_TRUE(Menu().IsListStale());
    S().Frames(1);
    EXPECT_EQ(S().Current()->GetCurrentMultivariateDataSource(), MVD::DataSource_None);
    EXPECT_EQ(Text(root, "label_source"), "None");
    Menu().OnEvent(Action("previous_source"));
    S().Frames(1);
    EXPECT_EQ(S().Current()->GetCurrentMultivariateDataSource(), MVD::DataSource_AnnotatedMasks);
    EXPECT_EQ(Text(root, "label_source"), "Mask Annotation");
    root = Load();
    EXPECT_EQ(Text(root, "label_source"), "Mask Annotation");
    Menu().OnEvent(Action("next_source"));
    Menu().OnEvent(Action("next_source"));
    S().Frames(1);
    EXPECT_EQ(S().Current()->GetCurrentMultivariateDataSource(), MVD::DataSource_Stored);
    EXPECT_EQ(Text(root, "label_source"), "Annotation");
}

INSTANTIATE_TEST_SUITE_P(Projects, MultivariateDataToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
