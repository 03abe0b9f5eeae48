#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolMenuHandler.h"

#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "logging/Print.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolConstants.h"

#include <array>
#include <vector>

namespace
{
constexpr float kRowPoints = 70.0f;
constexpr int kPtUnit = 2;
constexpr int kHeightRule = 6;

struct RecordedKind
{
    int kind;
    bool followsHand; // the flag is whether this tool is the primary hand's
};
// Surface selection (mesh selection exercise), label dragging, controller.
constexpr std::array<RecordedKind, 3> kKinds = {{{4, true}, {6, true}, {2, false}}};
} // namespace

LearningModuleRecorderState* ExerciseCreatorToolMenuHandler::Recorder() const
{
    auto* services = ToolServicesOf<ExerciseCreatorToolServices>(m_tool->GetHost());
    return services ? services->GetLearningModuleRecorderState() : nullptr;
}

GuiElement* ExerciseCreatorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("ExerciseCreatorToolMenu.xml");
    if (!m_menuRoot)
        return nullptr;
    const float length = kRowPoints * float(EXERCISE_TYPE_NAMES.size());
    if (auto* window =
            dynamic_cast<ScrollWindow*>(m_menuRoot->FindChild("exercise_types_scrollwindow")))
        window->SetContentLength(length);
    if (auto* radio =
            dynamic_cast<RadioButton*>(m_menuRoot->FindChild("exercise_type_radio_button")))
    {
        radio->SetLayoutRule(kHeightRule, kPtUnit, length);
        radio->SetItems(
            {int(EXERCISE_TYPE_NAMES.size()), 1}, m_selectedType,
            std::vector<std::string>(EXERCISE_TYPE_NAMES.begin(), EXERCISE_TYPE_NAMES.end()),
            glm::vec4(-1.0f));
    }
    RefreshRecordControls();
    return m_menuRoot;
}

void ExerciseCreatorToolMenuHandler::RefreshRecordControls()
{
    if (!m_menuRoot)
        return;
    LearningModuleRecorderState* recorder = Recorder();
    if (auto* label = dynamic_cast<Label*>(m_menuRoot->FindChild("record_exercise_label")))
        label->SetText(recorder && recorder->IsRunning() ? "Cancel Recording" : "Record Question",
                       false);
    if (auto* radio =
            dynamic_cast<RadioButton*>(m_menuRoot->FindChild("exercise_type_radio_button")))
        radio->SetSelectedIndex(m_selectedType);
    if (auto* label = dynamic_cast<Label*>(m_menuRoot->FindChild("question_type_description")))
        label->SetText(EXERCISE_TYPE_DESCRIPTIONS[size_t(m_selectedType)], false);
}

void ExerciseCreatorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const bool select = action.action == "select_exercise_type";
    if (!select && action.action != "record_exercise")
        return;
    LearningModuleRecorderState* recorder = Recorder();
    if (!recorder)
        return;
    const bool primary = m_tool->IsPrimary();
    if (select)
    {
        // The argument comes from a document or a peer: a text that is not one of the types
        // is not taken.
        const std::optional<int> type =
            ParseMenuIndex(action.argument, 0, int(EXERCISE_TYPE_NAMES.size()) - 1);
        if (!type)
        {
            VE_LOG_WARNING("Exercise creator: ignored exercise type \"%s\"",
                           action.argument.c_str());
            return;
        }
        m_selectedType = *type;
        recorder->SetAreMenusDirty({primary, !primary});
        return;
    }
    if (recorder->IsRunning())
        recorder->Stop();
    else
    {
        const RecordedKind& kind = kKinds[size_t(m_selectedType)];
        recorder->RecordExercise(kind.kind, kind.followsHand && primary);
    }
    recorder->SetAreMenusDirty({true, true});
}

void ExerciseCreatorToolMenuHandler::Update(float)
{
    LearningModuleRecorderState* recorder = Recorder();
    if (!recorder)
        return;
    std::pair<bool, bool> dirty = recorder->GetAreMenusDirty();
    bool& own = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (own)
    {
        RefreshRecordControls();
        own = false;
    }
    recorder->SetAreMenusDirty(dirty);
}
