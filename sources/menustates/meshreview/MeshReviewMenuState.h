#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class GuiElement;
class MeshSet;
struct MeshTag;

// The list of the open project's reviewed meshes while the user grades them one by one:
// each with its status ("Unreviewed", "Good", "Bad"), the progress as a count, sorting by
// name (case ignored) or status in either direction, a click picks the mesh to review, and
// leaving ends review mode. The grading tool asks for a refresh with "meshReview_update".
// The list is the snapshot taken at the push; grades show at the next rebuild. Without an
// open project the menu is inert. It hears the actions of its own document only (mask 1).
class VE_API MeshReviewMenuState : public IState
#ifndef SWIG
    ,
                                   public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    enum SortColumn : int
    {
        ByName = 0,
        ByStatus = 1,
    };

    MeshReviewMenuState(MenuStateMachine* machine, bool mostDerived);
    ~MeshReviewMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    // Pops the review menu and the menu below it (the volume menu that pushed it); review
    // mode stays as it is.
    void OnBack() override;
    bool HasMenuPanel() const override { return true; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    void SelectMesh(const std::string& name);
    // The name as shown: whole up to 540 pixels wide, else cut below 510 and ended by "…".
    std::string AbbreviateName(const std::string& name) const;
    static const char* StatusText(int grade);
    int GetSortColumn() const
    {
        return m_sortColumn;
    }
    int GetSortDescending() const
    {
        return m_sortDescending;
    }

    static constexpr float kRowPitch = 60.0f;
    static constexpr int kWholeNameWidth = 540;
    static constexpr int kCutNameWidth = 510;

private:
    void BuildReviewList();
    void ToggleSort(int column);

    bool m_needsRebuild = false;
    int m_nameFont = 0;
    int m_sortDescending = 0;
    int m_sortColumn = ByName;
    std::shared_ptr<MeshSet> m_meshSet;
    std::map<std::string, std::shared_ptr<MeshTag>> m_meshEntries;
    GuiElement* m_rowTemplate = nullptr;
    std::map<std::string, std::function<void(const Qe::BasicEvents::GUIAction&)>> m_handlers;
};
