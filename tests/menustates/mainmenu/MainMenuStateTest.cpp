#include "menustates/mainmenu/MainMenuState.h"

#include "../MenuPictures.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "filedialog/FileDialog.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/mainmenu/detail/MainMenuElements.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qeutils/Base64.h"
#include "support/CommandOutput.h"
#include "support/EngineSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/ScreenSaver.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{
const std::filesystem::path kSkimage = "/usr/lib/python3/dist-packages/skimage/data";

// Notes the dialog's request and answers with a chosen file (or a cancel).
class ScriptedDialog : public FileDialogBackend
{
public:
    bool Show(const FileDialogRequest& request, std::string& path) override
    {
        requests.push_back(request);
        // The dialog may move the working folder; the menu puts it back.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }
    std::vector<FileDialogRequest> requests;
    std::string answer;
};

// A project converted from a TIFF stack that Debian ships (30 pages of 32 x 32, 8 bits).
std::filesystem::path ConvertTiff(const std::filesystem::path& folder)
{
    auto reader = std::make_shared<TIFFReader>();
    reader->OpenFile((kSkimage / "_blobs_3d_fiji_skeleton.tif").string());
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder, "blobs", false);
        ConversionDriver driver;
        driver.SetInput(DataProvider(reader));
        driver.SetOutput(project);
        driver.Start();
        EXPECT_FALSE(driver.HasFailed());
    }
    return folder / "blobs" / "blobs.veg";
}

class MainMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        m_sandbox = std::make_unique<VeTest::EngineSandbox>(std::filesystem::path());
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        ConfigManager::SetBoolVariable("showPresentationsInMainMenu", false);
        ConfigManager::SetBoolVariable("useProjectGridView", false);
        m_project = ConvertTiff(m_projects.Path());
        ASSERT_TRUE(std::filesystem::is_regular_file(m_project));
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
    }
    void TearDown() override
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
        MenuFixture::TearDown();
        m_sandbox.reset();
    }

    VolumeLibrary& Library() { return *m_core->GetVolumeLibrary(); }
    void AddProject(const std::string& name, const std::string& folder = "",
                    const std::string& thumbnail = "")
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = m_project.string();
        entry.displayPath = folder;
        entry.thumbnail = thumbnail;
        Library().PutEntry(entry);
    }
    MainMenuState* Push()
    {
        m_state = m_menus->PushState<MainMenuState>();
        m_menus->OnTick(0.016f);
        return m_state;
    }
    GuiElement* Find(const char* name) const { return m_state->GetRoot()->FindChild(name); }
    ScrollWindow* List() const { return dynamic_cast<ScrollWindow*>(Find("ScrollList")); }
    // The list's copy of an item (the element that holds its button).
    GuiElement* Row(const std::string& name) const
    {
        ScrollWindow* list = List();
        for (size_t i = 0; i < list->GetChildCount(); ++i)
            if (list->GetChild(i)->FindChild(name))
                return list->GetChild(i);
        return nullptr;
    }
    static float Rule(GuiElement* element, int32_t kind)
    {
        for (const LayoutRule& rule : element->GetLayoutRules())
            if (rule.kind == kind)
                return rule.value;
        return NAN;
    }
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (const MainMenuItem& item : m_state->GetListedItems())
            names.push_back(item.name);
        return names;
    }
    void Answer(const char* option)
    {
        SendAction(option, "", VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    void Thumbnails()
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    std::string PromptText(const char* element) const
    {
        return Text(m_menus->GetPromptRoot()->FindChild(element));
    }
    // Points of the scroll window per GUI unit (view 0's height is 2 units).
    float PointsPerUnit() const
    {
        const ViewSurface surface = m_display->GetSurface(VirtualDisplay::kMainView);
        return float(surface.height) * surface.pointScaleY / 2.0f;
    }
    void ResizeView(int width)
    {
        const ViewSurface surface = m_display->GetSurface(VirtualDisplay::kMainView);
        m_display->GetFrameBuffer(VirtualDisplay::kMainView)->Resize(width, surface.height);
    }

    std::unique_ptr<VeTest::EngineSandbox> m_sandbox;
    VeTest::TempDir m_projects;
    std::filesystem::path m_project;
    MainMenuState* m_state = nullptr;
};

TEST_F(MainMenuTest, ThreeProjectsListEightyFivePointsApartWithTheirLetters)
{
    for (const char* name : {"Banana", "Apple", "Avocado"})
        AddProject(name);
    Push();
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
    EXPECT_EQ(m_state->GetMenuID(), IState::MainMenu);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Apple", "Avocado", "Banana"}));
    const std::map<std::string, float> offsets{{"A", 0.0f}, {"B", 170.0f}, {"^", 0.0f}};
    EXPECT_EQ(m_state->GetLetterOffsets(), offsets);
    ASSERT_EQ(List()->GetChildCount(), 3u);
    EXPECT_EQ(List()->GetContentLength(), 255.0f);
    EXPECT_EQ(List()->GetSnapInterval(), 85.0f);
    const char* const names[] = {"Apple", "Avocado", "Banana"};
    for (size_t i = 0; i < 3; ++i)
    {
        GuiElement* row = List()->GetChild(i);
        EXPECT_EQ(Rule(row, LayoutRule::Top), 85.0f * float(i));
        auto* button = dynamic_cast<GuiWidget*>(row->FindChild(names[i]));
        ASSERT_NE(button, nullptr) << names[i];
        EXPECT_EQ(button->GetAction(), "dense_voxel_action");
        EXPECT_EQ(button->GetArgument(), names[i]);
        EXPECT_EQ(Text(row->FindChild("ButtonLabel")), names[i]);
        EXPECT_FALSE(row->FindChild("Number")->IsVisible());
        EXPECT_FALSE(row->FindChild("lock")->IsVisible());
    }
    EXPECT_FALSE(Find("BackButton")->IsVisible());

    // The alphabet bar: 28 keys, the letter in view lit, the others grey.
    GuiElement* alphabet = Find("AlphabetContent");
    ASSERT_EQ(alphabet->GetChildCount(), 28u);
    EXPECT_EQ(m_state->GetCurrentLetter(), "A");
    EXPECT_EQ(Text(alphabet->FindChild("A")->FindChild("ButtonLabel")), "A");
    EXPECT_EQ(Text(alphabet->FindChild("B")->FindChild("ButtonLabel")), "<c#444444ff>B</c>");
    List()->SetScrollPosition(200.0f / PointsPerUnit());
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentLetter(), "B");
    EXPECT_EQ(Text(alphabet->FindChild("B")->FindChild("ButtonLabel")), "B");
    EXPECT_EQ(Text(alphabet->FindChild("A")->FindChild("ButtonLabel")), "<c#444444ff>A</c>");
    EXPECT_EQ(Text(alphabet->FindChild("^")->FindChild("ButtonLabel")), "<c#444444ff>^</c>");

    // Jumps: a key, a missing letter (the next key after it), the top marks.
    const struct
    {
        const char* letter;
        float points;
    } jumps[] = {{"B", 170.0f}, {"A", 0.0f}, {"Q", 0.0f}, {"#", 0.0f}, {"^", 0.0f}};
    for (const auto& jump : jumps)
    {
        List()->SetScrollPosition(1.0f);
        SendAction("letter", jump.letter);
        EXPECT_NEAR(List()->GetScrollPosition() * PointsPerUnit(), jump.points, 1e-3f)
            << jump.letter;
    }
}

TEST_F(MainMenuTest, TheGridFollowsTheViewsWidth)
{
    const struct
    {
        float width;
        int32_t columns;
        float pitch;
    } grids[] = {{1000.0f, 3, 299.75f},
                 {400.0f, 1, 200.5f},
                 {1503.0f, 5, 250.475f},
                 {502.0f, 2, 201.1f},
                 {0.0f, 1, 200.5f}};
    for (const auto& grid : grids)
    {
        const MainMenuLayout::Grid got = MainMenuLayout::GridFor(grid.width);
        EXPECT_EQ(got.columns, grid.columns) << grid.width;
        EXPECT_NEAR(got.pitch, grid.pitch, 1e-3f) << grid.width;
        EXPECT_TRUE(std::isfinite(got.pitch));
    }

    for (const char* name : {"Apple", "Avocado", "Banana", "Cherry"})
        AddProject(name);
    ConfigManager::SetBoolVariable("useProjectGridView", true);
    const ViewSurface original = m_display->GetSurface(VirtualDisplay::kMainView);
    ResizeView(1000);
    Push();
    ASSERT_EQ(List()->GetChildCount(), 4u);
    const float tops[] = {50.0f, 50.0f, 50.0f, 349.75f};
    const float lefts[] = {0.0f, 299.75f, 599.5f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        GuiElement* row = List()->GetChild(i);
        EXPECT_FLOAT_EQ(Rule(row, LayoutRule::Top), tops[i]) << i;
        EXPECT_FLOAT_EQ(Rule(row->FindChild(ListedNames()[i]), LayoutRule::Left), lefts[i]);
        EXPECT_EQ(Rule(row->FindChild("thumbnail"), LayoutRule::Width), 171.0f);
    }
    EXPECT_EQ(m_state->GetLetterOffsets().at("C"), 349.75f);
    const float visible =
        std::trunc((0.8f * float(original.height) - 25.0f) * original.pointScaleY);
    EXPECT_FLOAT_EQ(List()->GetContentLength(), 349.75f + 299.75f - 0.5f * visible);
    EXPECT_EQ(List()->GetSnapInterval(), std::numeric_limits<float>::min());

    // A narrow view: one column, rows one cell apart; the tick sees the new width.
    ResizeView(400);
    m_menus->OnTick(0.016f);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Rule(List()->GetChild(i), LayoutRule::Top), 50.0f + 200.5f * float(i));
        EXPECT_EQ(Rule(List()->GetChild(i)->FindChild(ListedNames()[i]), LayoutRule::Left), 0.0f);
    }
    EXPECT_EQ(Text(Row("Avocado")->FindChild("ButtonLabel")), "Avocado");
    ResizeView(original.width);
}

TEST_F(MainMenuTest, FoldersComeFirstAndNamesCompareWithoutCase)
{
    MainMenuItem folder{MainMenuItemType::Folder, "zoo", "zoo", false};
    MainMenuItem synced{MainMenuItemType::SyncedFolder, "Archive", "Archive", false};
    MainMenuItem apple{MainMenuItemType::DenseProject, "apple", "", false};
    MainMenuItem banana{MainMenuItemType::SparseProject, "Banana", "", false};
    for (int32_t descending : {0, 1})
    {
        EXPECT_TRUE(CompareMainMenuItems(folder, apple, descending));
        EXPECT_FALSE(CompareMainMenuItems(apple, folder, descending));
        EXPECT_TRUE(CompareMainMenuItems(synced, banana, descending));
    }
    EXPECT_TRUE(CompareMainMenuItems(apple, banana, 0));
    EXPECT_FALSE(CompareMainMenuItems(apple, banana, 1));
    EXPECT_TRUE(CompareMainMenuItems(banana, apple, 1));

    const struct
    {
        const char* name;
        const char* key;
    } keys[] = {{"7 Sisters", "#"},   {"banana", "B"},   {"Zebra", "Z"},
                {"\xC3\xA9tude", ""}, {"_scratch", "_"}, {"", ""}};
    for (const auto& key : keys)
        EXPECT_EQ(MainMenuLayout::LetterKey(key.name), key.key) << key.name;

    // Through the menu, with folders of the library; the folder ".." is a name like any other.
    Library().AddFolder("Fruit");
    Library().AddFolder("Fruit\\Stone");
    Library().AddFolder("..");
    for (const char* name : {"banana", "apple", "7 Sisters"})
        AddProject(name);
    AddProject("Cherry", "Fruit");
    Push();
    EXPECT_EQ(ListedNames(),
              (std::vector<std::string>{"..", "Fruit", "7 Sisters", "apple", "banana"}));
    const std::map<std::string, float> offsets{
        {"#", 170.0f}, {"A", 255.0f}, {"B", 340.0f}, {"^", 0.0f}};
    EXPECT_EQ(m_state->GetLetterOffsets(), offsets);
    auto* fruit = dynamic_cast<GuiWidget*>(Row("Fruit")->FindChild("Fruit"));
    ASSERT_NE(fruit, nullptr);
    EXPECT_EQ(fruit->GetAction(), "folder_action");
    SendAction("sort_name");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetSortDescending(), 1);
    EXPECT_EQ(ListedNames(),
              (std::vector<std::string>{"Fruit", "..", "banana", "apple", "7 Sisters"}));
    // Descending, the letter in view is the key listed first on its row.
    EXPECT_EQ(m_state->GetCurrentLetter(), "^");
    List()->SetScrollPosition(171.0f / PointsPerUnit());
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentLetter(), "B");
    SendAction("sort_name");
    EXPECT_EQ(m_state->GetSortDescending(), 0);

    // A folder opens by its name; the nested one shows inside it only.
    SendAction("folder_action", "Fruit");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentDirectory(), "Fruit");
    EXPECT_EQ(Text(Find("CurrentDirLabel")), "Fruit");
    EXPECT_TRUE(Find("BackButton")->IsVisible());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Stone", "Cherry"}));
    SendAction("folder_action", "Stone");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentDirectory(), "Fruit\\Stone");
    EXPECT_TRUE(ListedNames().empty());
    SendAction("previous_dir");
    SendAction("previous_dir");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentDirectory(), "");
    EXPECT_FALSE(Find("BackButton")->IsVisible());
    SendAction("previous_dir");
    EXPECT_EQ(Text(Find("CurrentDirLabel")), "");
    // The folder "..", a name like any other.
    SendAction("folder_action", "..");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_state->GetCurrentDirectory(), "..");
    EXPECT_TRUE(ListedNames().empty());
}

TEST_F(MainMenuTest, TheLitLetterWalksTheLettersAndTheTopMarkOnlyAboveThem)
{
    const std::map<std::string, float> offsets{
        {"#", 85.0f}, {"A", 170.0f}, {"B", 340.0f}, {"^", 0.0f}};
    const struct
    {
        float t;
        const char* ascending;
    } walk[] = {{0.0f, "^"},   {83.9f, "^"},  {84.0f, "#"},
                {200.0f, "A"}, {339.0f, "B"}, {5000.0f, "B"}};
    for (const auto& step : walk)
        EXPECT_EQ(MainMenuLayout::CurrentLetter(offsets, step.t, false), step.ascending) << step.t;
    // Descending rows: B at the top, "#" last; two keys on one grid row light the first.
    const std::map<std::string, float> down{
        {"#", 340.0f}, {"A", 170.0f}, {"B", 0.0f}, {"C", 0.0f}, {"^", 0.0f}};
    EXPECT_EQ(MainMenuLayout::CurrentLetter(down, 0.0f, true), "C");
    EXPECT_EQ(MainMenuLayout::CurrentLetter(down, 200.0f, true), "A");
    EXPECT_EQ(MainMenuLayout::CurrentLetter(down, 400.0f, true), "#");
    EXPECT_EQ(MainMenuLayout::CurrentLetter({}, 0.0f, false), "");
}

TEST_F(MainMenuTest, TheSwitchesWriteTheirSettingsAndShowTheOtherChoice)
{
    AddProject("Apple");
    Push();
    VeTest::LogCapture log;
    SendAction("icon_view");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useProjectGridView"));
    EXPECT_EQ(Text(Find("ViewLabel")), "List view");
    SendAction("icon_view");
    EXPECT_EQ(Text(Find("ViewLabel")), "Grid view");

    SendAction("select_multiple");
    EXPECT_TRUE(m_state->GetTwoProjectMode());
    EXPECT_TRUE(Checked(Find("TwoVolumeSelectionCheckbox")));
    EXPECT_EQ(Text(Find("TwoVolumeLabel")), "Open one project");
    for (const char* name : {"ConfirmButton", "FirstProjectButton", "SecondProjectButton"})
        EXPECT_TRUE(Find(name)->IsVisible()) << name;

    SendAction("projects_presentations_switch");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("showPresentationsInMainMenu"));
    EXPECT_FALSE(m_state->GetTwoProjectMode());
    EXPECT_FALSE(Checked(Find("TwoVolumeSelectionCheckbox")));
    EXPECT_EQ(Text(Find("TwoVolumeLabel")), "Open two projects");
    EXPECT_EQ(Text(Find("ProjectsPresentationsLabel")), "Projects");
    EXPECT_EQ(Find("ButtonSelectMultiple")->GetRenderProxy().GetColor(),
              ThemeColour("InactiveLightGray"));
    for (const char* name : {"ConfirmButton", "FirstProjectButton", "SecondProjectButton"})
        EXPECT_FALSE(Find(name)->IsVisible()) << name;
    // Two projects are not chosen among presentations.
    SendAction("select_multiple");
    EXPECT_FALSE(m_state->GetTwoProjectMode());
    EXPECT_FALSE(Checked(Find("TwoVolumeSelectionCheckbox")));

    SendAction("projects_presentations_switch");
    EXPECT_FALSE(m_state->GetTwoProjectMode());
    EXPECT_EQ(Text(Find("ProjectsPresentationsLabel")), "Narrations");
    EXPECT_EQ(Find("ButtonSelectMultiple")->GetRenderProxy().GetColor(), ThemeColour("Button"));
    EXPECT_FALSE(log.Contains("Unknown event"));

    SendAction("not_a_main_menu_action");
    EXPECT_TRUE(log.Contains("Unknown event: not_a_main_menu_action"));
    SendAction("another_unknown_action", "", 2);
    EXPECT_FALSE(log.Contains("another_unknown_action"));

    SendAction("close_menu");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kMainView));
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
    SendAction("mm_help");
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Help);
    m_menus->PopState();
    SendAction("mm_config");
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Config);
}

TEST_F(MainMenuTest, LibraryThumbnailsReplaceThePlaceholderWithThePicturePilDecodes)
{
    const struct
    {
        const char* file;
        const char* project;
    } pictures[] = {{"chessboard_RGB.png", "Board"}, {"foo3x5x4indexed.png", "Indexed"}};
    for (const auto& picture : pictures)
    {
        const std::string png = VeTest::ReadText(kSkimage / picture.file);
        AddProject(picture.project, "", Base64Encode(png.data(), int(png.size())));
    }
    AddProject("NotBase64", "", "@@@@not base64@@@@");
    AddProject("Cut", "", "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAYAAA");
    VeTest::LogCapture log;
    Push();
    const Qe::TexturePtr placeholder =
        TextureManager::Instance().GetTexture("defaultProjectThumbnail.pvr", false);
    for (const char* name : {"Board", "Indexed", "NotBase64", "Cut"})
        EXPECT_EQ(MainMenuElements::FirstTexture(Row(name)->FindChild("thumbnail")), placeholder);
    // A rebuild before the pictures arrive: the first list's completions touch nothing.
    SendAction("mm_refresh_scroll_items");
    m_menus->OnTick(0.016f);
    Thumbnails();
    for (const char* name : {"NotBase64", "Cut"})
        EXPECT_EQ(MainMenuElements::FirstTexture(Row(name)->FindChild("thumbnail")), placeholder);
    EXPECT_TRUE(log.Contains("keeps its placeholder picture")) << log.Text();

    auto& gl = OpenGL::Get();
    for (const auto& picture : pictures)
    {
        const Qe::TexturePtr texture =
            MainMenuElements::FirstTexture(Row(picture.project)->FindChild("thumbnail"));
        ASSERT_NE(texture, placeholder) << picture.project;
        const std::string reference =
            VeTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                  "im = Image.open(sys.argv[1]).convert('RGBA'); "
                                  "sys.stdout.write('%d %d ' % im.size + im.tobytes().hex())\" " +
                                  (kSkimage / picture.file).string());
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(reference.c_str(), "%d %d", &width, &height), 2) << reference;
        texture->Bind(0);
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        texture->Unbind();
        std::string hex;
        static const char* const digits = "0123456789abcdef";
        for (uint8_t v : texels)
        {
            hex += digits[v >> 4];
            hex += digits[v & 15];
        }
        EXPECT_EQ(reference.substr(reference.rfind(' ') + 1), hex) << picture.file;
    }
}

TEST_F(MainMenuTest, APressOpensTheProjectOrAsksFirstWhenOneIsOpen)
{
    for (const char* name : {"Apple", "Avocado", "Banana"})
        AddProject(name);
    Push();
    SendAction("dense_voxel_action", "Missing");
    EXPECT_EQ(m_menus->GetFrontState(), m_state);

    SendAction("dense_voxel_action", "Banana");
    ASSERT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::DenseVoxelAction);
    ASSERT_EQ(m_menus->GetStateCount(), 4u);
    EXPECT_TRUE(m_menus->IsStateOnStack(IState::ProjectViewer));
    EXPECT_TRUE(m_menus->IsStateOnStack(IState::MainMenu));
    VoxelProject* project = m_core->GetCurrentProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetProjectName(), "Banana");
    EXPECT_EQ(project->GetChannelCount(), 1);
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kMainView));
    const size_t depth = m_menus->GetStateCount() + 1;

    // From the main menu pushed over the open project: a question first, three switches
    // leave the stack as deep as before.
    const char* const switches[] = {"Apple", "Avocado", "Banana"};
    for (const char* name : switches)
    {
        m_state = m_menus->PushState<MainMenuState>();
        m_menus->OnTick(0.016f);
        ASSERT_EQ(m_menus->GetStateCount(), depth);
        SendAction("dense_voxel_action", name);
        ASSERT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
        EXPECT_EQ(PromptText("promptTitle"), MainMenuState::kSwitchTitle);
        EXPECT_EQ(PromptText("promptLabel"), MainMenuState::kSwitchLabel);
        Answer("promptOption1");
        EXPECT_EQ(m_menus->GetFrontState(), m_state) << "Cancel changes nothing";
        EXPECT_EQ(m_core->GetCurrentProject(), project);

        SendAction("dense_voxel_action", name);
        Answer("promptOption2");
        m_menus->OnTick(0.016f);
        EXPECT_EQ(m_menus->GetStateCount(), depth - 1) << name;
        EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::DenseVoxelAction);
        project = m_core->GetCurrentProject();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->GetProjectName(), name);
    }

    m_state = m_menus->PushState<MainMenuState>();
    m_menus->OnTick(0.016f);
    SendAction("dense_voxel_action", "Apple");
    Answer("promptOption3");
    EXPECT_EQ(PromptText("promptTitle"), "Settings saved");
    EXPECT_EQ(m_core->GetCurrentProject()->GetProjectName(), "Apple");
}

TEST_F(MainMenuTest, TwoProjectPicksFillTheSlotsInTurnAndOpenTogether)
{
    for (const char* name : {"Apple", "Banana", "Cherry"})
        AddProject(name);
    Push();
    SendAction("select_multiple");
    m_menus->OnTick(0.016f);
    SendAction("confirm_selection");
    EXPECT_EQ(m_menus->GetFrontState(), m_state) << "one chosen project opens nothing";

    const auto number = [this](const char* name)
    {
        GuiElement* label = Row(name)->FindChild("Number");
        return label->IsVisible() ? Text(label) : std::string();
    };
    const auto frame = [this](const char* name)
    { return Row(name)->FindChild("thumbnailContainer")->GetRenderProxy().GetColor(); };
    for (const char* name : {"Apple", "Banana", "Cherry"})
        SendAction("dense_voxel_action", name);
    EXPECT_EQ(m_state->GetFirstProject(), "Cherry");
    EXPECT_EQ(m_state->GetSecondProject(), "Banana");
    EXPECT_EQ(number("Cherry"), "1");
    EXPECT_EQ(number("Banana"), "2");
    EXPECT_EQ(number("Apple"), "");
    EXPECT_EQ(frame("Apple"), ThemeColour("TransparentGray"));
    EXPECT_EQ(frame("Cherry"), ThemeColour("Accent"));

    // The first slot open and its own project pressed again: it stays first.
    SendAction("first_project");
    SendAction("dense_voxel_action", "Cherry");
    EXPECT_EQ(m_state->GetFirstProject(), "Cherry");
    EXPECT_TRUE(m_state->GetPickSecond());
    // The first slot open and the second's project pressed: the two swap.
    SendAction("first_project");
    SendAction("dense_voxel_action", "Banana");
    EXPECT_EQ(m_state->GetFirstProject(), "Banana");
    EXPECT_EQ(m_state->GetSecondProject(), "Cherry");
    EXPECT_EQ(number("Banana"), "1");
    EXPECT_EQ(number("Cherry"), "2");
    // A rebuild draws the same selection.
    SendAction("mm_refresh_scroll_items");
    m_menus->OnTick(0.016f);
    EXPECT_EQ(number("Banana"), "1");
    EXPECT_EQ(number("Cherry"), "2");

    SendAction("confirm_selection");
    ASSERT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::DenseVoxelAction);
    VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject());
    VoxelProject* attached = m_core->GetAttachedProject();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(main->GetProjectName(), "Banana");
    EXPECT_EQ(attached->GetProjectName(), "Cherry");
    EXPECT_TRUE(attached->GetIsBound());

    // Over the open pair, "Save & Exit" confirms with its own wording.
    m_state = m_menus->PushState<MainMenuState>();
    m_menus->OnTick(0.016f);
    SendAction("select_multiple");
    SendAction("dense_voxel_action", "Apple");
    SendAction("dense_voxel_action", "Cherry");
    SendAction("confirm_selection");
    Answer("promptOption3");
    EXPECT_EQ(PromptText("promptTitle"), "Settings Saved");
    EXPECT_EQ(BaseProject::ToVoxelProject(m_core->GetProject())->GetProjectName(), "Apple");
    ASSERT_NE(m_core->GetAttachedProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject()->GetProjectName(), "Cherry");
}

TEST_F(MainMenuTest, AMovedProjectIsLocatedAgainThroughTheDialog)
{
    AddProject("Apple");
    Push();
    auto dialog = std::make_shared<ScriptedDialog>();
    const std::shared_ptr<FileDialogBackend> previous = SetFileDialogBackend(dialog);
    const std::filesystem::path folder = std::filesystem::current_path();
    SendAction("bad_dense_voxel_path", "NotInTheLibrary");
    EXPECT_TRUE(dialog->requests.empty());

    SendAction("bad_dense_voxel_path", "Apple");
    ASSERT_EQ(dialog->requests.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> filters{
        {"Project file (*.veg;*.ims)", "*.veg;*.ims"}};
    EXPECT_EQ(dialog->requests[0].filters, filters);
    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_EQ(Library().GetEntry("Apple").path, m_project.string()) << "a cancel keeps it";

    const std::filesystem::path moved = m_projects.Path() / "moved.veg";
    std::filesystem::copy_file(m_project, moved);
    dialog->answer = moved.string();
    SendAction("bad_dense_voxel_path", "Apple");
    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_EQ(Library().GetEntry("Apple").path, moved.string());
    // Saved: a library read from the file knows the new place.
    VolumeLibrary reread;
    reread.ReloadLibrary();
    EXPECT_EQ(reread.GetEntry("Apple").path, moved.string());
    SetFileDialogBackend(previous);
}

TEST_F(MainMenuTest, PresentationsListByTheirStemsAndPlayWhenPressed)
{
    PresentationLibrary* presentations = m_core->GetPresentationLibrary();
    ASSERT_NE(presentations, nullptr);
    for (const char* title : {"Menu Management", "Introduction"})
        ASSERT_TRUE(presentations->ImportFile(VE_GENERATED_DATA_DIR / "training" /
                                              (std::string(title) + ".vep")));
    AddProject("Apple");
    ConfigManager::SetBoolVariable("showPresentationsInMainMenu", true);
    Push();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Introduction", "Menu Management"}));
    auto* button = dynamic_cast<GuiWidget*>(Row("Introduction")->FindChild("Introduction"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetAction(), "presentation_action");
    EXPECT_EQ(m_state->GetListedItems()[0].path, "Introduction.vep");
    EXPECT_EQ(m_state->GetListedItems()[0].type, MainMenuItemType::Presentation);
    // A presentation without a preview keeps the presenter's icon.
    Thumbnails();
    EXPECT_EQ(MainMenuElements::FirstTexture(Row("Introduction")->FindChild("thumbnail")),
              TextureManager::Instance().GetTexture("veGuy.pvr", false));
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    SendAction("presentation_action", "Introduction");
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
    EXPECT_EQ(Find("TwoVolumeSelectionCheckbox")->GetRenderProxy().GetColor(),
              ThemeColour("InactiveLightGray"));
}

// The list and the grid as drawn into view 0's target, against stored pictures.
class MainMenuPicturesTest : public MenuPictures<MainMenuTest>
{
};

TEST_F(MainMenuPicturesTest, TheListAndTheGridLookAsStored)
{
    Library().AddFolder("Fruit");
    Library().AddFolder("Synced", true);
    for (const char* name : {"Apple", "Avocado", "Banana", "Cherry", "7 Sisters"})
        AddProject(name);
    const struct
    {
        bool grid;
        const char* picture;
    } looks[] = {{false, "main_menu_list.png"}, {true, "main_menu_grid.png"}};
    for (const auto& look : looks)
    {
        ConfigManager::SetBoolVariable("useProjectGridView", look.grid);
        if (!m_state)
            Push();
        SendAction("mm_refresh_scroll_items");
        int width = 0;
        int height = 0;
        const std::vector<VeTest::RGBA8> pixels =
            DrawView(VirtualDisplay::kMainView, width, height);
        ASSERT_EQ(width, 1503);
        ASSERT_EQ(height, 1024);
        CompareWithStored(look.picture, pixels, width, height);
    }
}
} // namespace

// In exhibit mode the list holds the projects whose notes hold one of the keywords as it
// stands (a comma at the end leaves an empty keyword, which every project's notes hold), and
// the settings and help buttons lead nowhere; out of it every project is listed and both
// buttons lead on.
TEST_F(MainMenuTest, ExhibitModeListsTheKeywordsProjectsAndKeepsSettingsAndHelpShut)
{
    for (const auto& [name, notes] : {std::pair{"Brain", "whole brain, exhibit"},
                                      std::pair{"Heart", "a heart"}, std::pair{"Plain", ""}})
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = m_project.string();
        entry.notes = notes;
        Library().PutEntry(entry);
    }
    ScreenSaver& saver = *m_core->GetScreenSaver();
    const std::string keywords = ConfigManager::GetStringVariable("exhibitModeKeywords");
    const struct
    {
        bool exhibit;
        const char* keywords;
        std::vector<std::string> listed;
    } cases[] = {
        {true, "brain", {"Brain"}},
        {true, "heart,brain", {"Brain", "Heart"}},
        {true, "heart,,brain", {"Brain", "Heart"}},
        {true, "exhibit,", {"Brain", "Heart", "Plain"}},
        {true, "", {"Brain", "Heart", "Plain"}},
        {true, "lung", {}},
        // Exact, case-sensitive pieces, white space kept.
        {true, "Brain", {}},
        {true, "heart ", {}},
        {true, " heart", {"Heart"}},
        {false, "brain", {"Brain", "Heart", "Plain"}},
    };
    for (const auto& c : cases)
    {
        ConfigManager::SetStringVariable("exhibitModeKeywords", c.keywords);
        saver.SetIsExhibitMode(c.exhibit);
        Push();
        EXPECT_EQ(ListedNames(), c.listed) << c.exhibit << " \"" << c.keywords << "\"";
        m_menus->PopState();
        m_menus->OnTick(0.016f);
    }

    saver.SetIsExhibitMode(true);
    Push();
    for (const char* action : {"mm_config", "mm_help"})
    {
        SendAction(action);
        m_menus->OnTick(0.016f);
        EXPECT_EQ(m_menus->GetFrontState(), m_state) << action;
    }
    saver.SetIsExhibitMode(false);
    SendAction("mm_help");
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Help);
    m_menus->PopState();
    m_menus->OnTick(0.016f);
    SendAction("mm_config");
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Config);
    ConfigManager::SetStringVariable("exhibitModeKeywords", keywords);
}
