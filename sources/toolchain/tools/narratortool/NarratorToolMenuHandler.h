#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NarrationPlayer;
class NarratorToolServices;

// The narrator's tablet panel ("NarratorToolMenu.xml"): play or pause, record or stop, cut
// after the pause point, delete, restore a scene's state, record a video, the narration's
// volume, the state label, and the list of the narration library: a "Scenes" header with the
// folders and scenes of the current folder and a "Narrations" header with the presentations.
// Both hands' lists rebuild through the narration player's menus-dirty pair. The handler
// keeps no narration data; it drives the narration player and the presentation manager.
class VE_API NarratorToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 85.0f;

    // One row of the list as built: its button's action and argument and its label.
    struct Row
    {
        std::string action;
        std::string argument;
        std::string label;
        float top = 0.0f;
        bool highlighted = false;
        bool hasRename = false;
    };

    explicit NarratorToolMenuHandler(Tool* tool);
    ~NarratorToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    GuiElement* CreateMenuCopy() override;
    void Update(float seconds) override;

    // Whether the item highlighted in the menus is a presentation (shared by both hands).
    static bool IsPresentationSelected() { return s_isPresentationSelected; }
    static bool IsFilteringOpenedProjects() { return s_isFilterOpenedProjects; }
    // Back to the start of a run (tests).
    static void ResetSharedFlags();

    // The dictated text with the ten characters a file name may not hold removed.
    static std::string FilterDictation(const std::string& text);
    // A scene's new file name from dictated text: nothing when it is empty, holds a control
    // character or is not UTF-8 (a name is never made from such text).
    static std::optional<std::string> SceneFileName(const std::string& text);
    // The rename of a scene from its stem to the dictated name: refused with the HUD's
    // notification when the library has a file of that name, refused when the name is not
    // usable; the scene keeps its folder. True when the library renamed it.
    bool RenameScene(const std::string& stem, const std::string& dictated);
    // Deleting the highlighted scene (the prompt's "Delete").
    void DeleteHighlightedScene();

    const std::vector<Row>& GetRows() const { return m_rows; }
    const std::filesystem::path& GetCurrentFolder() const { return m_currentFolder; }

private:
    NarratorToolServices* Services() const;
    NarrationPlayer* Player() const;
    GuiElement* Root() const { return m_menuRoot; }
    void MarkDirty() const;
    void ApplyState(int state);
    void SetPlaybackButtons(bool enabled, bool playing);
    void SetButton(const char* name, bool enabled);
    void SetVolume(float value);
    void RebuildList();
    void OnListAction(const Qe::BasicEvents::GUIAction& action);
    bool OnPanelAction(const Qe::BasicEvents::GUIAction& action);
    std::string HighlightedName() const;
    uint64_t HandMask() const;
    uint64_t OtherHandMask() const;

    std::unique_ptr<GuiElement> m_rowTemplate;
    std::vector<Row> m_rows;
    std::filesystem::path m_currentFolder{"narration"};
    bool m_wasProjectOpen = false;
    bool m_isScenesFolderOpen = true;
    bool m_isNarrationsFolderOpen = true;
    int m_previousState = 0;

    static bool s_isFilterOpenedProjects;
    static bool s_isPresentationSelected;
};
