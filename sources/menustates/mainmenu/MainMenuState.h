#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GuiElement;
class ScrollWindow;

// What the main menu lists: a project of the volume library, a presentation, or a library
// folder (a name inside the library, never a folder on disk).
enum class MainMenuItemType : int32_t
{
    DenseProject = 1,
    SparseProject = 2,
    Presentation = 3,
    Folder = 4,
    SyncedFolder = 5,
};

struct VE_API MainMenuItem
{
    MainMenuItemType type = MainMenuItemType::DenseProject;
    std::string name; // shown, the name of its button and its action's argument
    std::string path; // project file, presentation file name or library folder
    bool locked = false;
};

// Folders first whatever the direction; names compared upper-cased byte by byte.
VE_API bool CompareMainMenuItems(const MainMenuItem& a, const MainMenuItem& b,
                                 int32_t sortDescending);

// The list's geometry in points, apart from the GUI so that it can be checked alone.
namespace MainMenuLayout
{
constexpr float kRowPitch = 85.0f;
constexpr float kCell = 200.5f;
constexpr float kGridTop = 50.0f;
struct Grid
{
    int32_t columns = 1;
    float pitch = kCell;
};
// The grid on a view `width` points wide: a fifth of it is margin, cells of 200.5 points
// spread evenly, one column when fewer fit (its row step is then the cell itself).
VE_API Grid GridFor(float width);
// The key an item files under: "#" for a digit, the upper-cased ASCII character, or ""
// for a name that starts with any other byte.
VE_API std::string LetterKey(const std::string& name);
// The key to light at scroll offset t (points): among "#" and the letters (every key but
// "^"), the one whose row starts at or above t + 1 and lies furthest down the list; "^"
// while t is above every such row. Empty for an empty map.
VE_API std::string CurrentLetter(const std::map<std::string, float>& offsets, float t,
                                 bool descending);
} // namespace MainMenuLayout

// The main menu (menu id 1): the browser of the volume library's folders and projects, or
// of the presentations, as a list or a grid of thumbnails, sorted by name either way, with
// an alphabet bar that jumps to a letter and lights the letter in view. A project press
// opens the project (after offering to save the open one's visualization settings), or, in
// two-project mode, fills the first or second slot; "confirm_selection" opens both. The
// thumbnails are decoded on the task pool and applied on the main thread only while the
// list that asked for them still stands. Library names are shown and compared, never used
// as paths. It hears its own document (mask 1) and warns of the actions it does not know.
class VE_API MainMenuState : public IState
#ifndef SWIG
    ,
                             public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    MainMenuState(MenuStateMachine* machine, bool mostDerived);
    ~MainMenuState() override;

    void Load() override;
    void Exit() override;
    void Tick(float dt) override;
    MenuID GetMenuID() const override { return MainMenu; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    void RebuildList();
    void UpdateAlphabetHighlight();
    void PlaceFilterCheckBox();
    // Opens `first` as the main project and, when not empty, `second` as the attached one.
    void OpenProjects(std::string first, std::string second);

    // What a press or the alphabet bar does (the GUI actions call these).
    void PressProject(const std::string& name);
    void ConfirmSelection();
    void ScrollToLetter(const std::string& letter);
    void EnterFolder(const std::string& name);
    void LeaveFolder();
    void LocateProjectFile(const std::string& name);

    // The library folder browsed ("A\B" is B inside A); empty at the top.
    const std::string& GetCurrentDirectory() const
    {
        return m_currentDirectory;
    }
    int32_t GetSortDescending() const
    {
        return m_sortDescending;
    }
    bool GetTwoProjectMode() const
    {
        return m_twoProjectMode;
    }
    bool GetPickFirst() const
    {
        return m_pickFirst;
    }
    bool GetPickSecond() const
    {
        return m_pickSecond;
    }
    const std::string& GetFirstProject() const
    {
        return m_firstProject;
    }
    const std::string& GetSecondProject() const
    {
        return m_secondProject;
    }
    const std::map<std::string, float>& GetLetterOffsets() const
    {
        return m_letterOffsets;
    }
    // The key the alphabet bar lights (empty before the first rebuild).
    const std::string& GetCurrentLetter() const
    {
        return m_currentLetter;
    }
    // The items the last rebuild listed, in list order.
    const std::vector<MainMenuItem>& GetListedItems() const
    {
        return m_listed;
    }
    // The list's generation: every rebuild and every exit advance it, and a thumbnail
    // arriving for another generation is dropped.
    static uint32_t GetGenerationID();

    static constexpr const char* kSwitchLabel =
        "Annotations are saved automatically. Before switching projects,<n>you can also save "
        "changes to visualization settings.";
    static constexpr const char* kSwitchTitle = "Save visualization settings?";
    // The file kinds the relocation dialog offers: the project container and Imaris files.
    static constexpr const char* kProjectFileFilter = "Project file (*.veg;*.ims)|*.veg;*.ims|";

private:
    using Handler = std::function<void(const Qe::BasicEvents::GUIAction&)>;
    void RegisterHandlers();
    void SwitchView();
    void SwitchProjectsPresentations();
    void SwitchTwoProjectMode();
    void PushOther(bool help);
    void SetLabel(const char* element, const std::string& text);
    void SetShown(const char* element, bool shown);
    void SetChecked(const char* element, bool checked);
    void SetColour(const char* element, const char* colour);
    // The items of the folder browsed; the projects' stored thumbnails by name beside them.
    std::vector<MainMenuItem> CollectItems(std::map<std::string, std::string>& thumbnails);
    void BuildAlphabet();
    // Two-project selection: the look of one chosen button.
    GuiElement* ProjectButton(const std::string& name);
    void Unhighlight(const std::string& name);
    void Highlight(const std::string& name);
    void SwapSlots();
    // Pops what stands above the base states before a project replaces the open one.
    void PopToBase();
    // Points per GUI unit along view 0's height.
    float PointsPerUnit() const;
    static void AdvanceGeneration();

    std::string m_currentDirectory;
    int32_t m_sortDescending = 0;
    bool m_needsRebuild = false;
    bool m_twoProjectMode = false;
    bool m_pickFirst = false;
    bool m_pickSecond = false;
    std::map<std::string, float> m_letterOffsets;
    float m_lastGridWidth = 0.0f;
    GuiElement* m_buttonTemplate = nullptr;
    GuiElement* m_alphabetTemplate = nullptr;
    std::string m_firstProject;
    std::string m_secondProject;
    std::map<std::string, Handler> m_handlers;
    std::string m_currentLetter;
    // The document's list and alphabet bar (their children change, they stay).
    ScrollWindow* m_list = nullptr;
    GuiElement* m_alphabet = nullptr;
    std::vector<MainMenuItem> m_listed;
    // Prompt answers arrive in a later frame: they act only while the state lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
