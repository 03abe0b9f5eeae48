#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class LearningModuleRecorderState;

// The exercise creator's tablet menu ("ExerciseCreatorToolMenu.xml"): a radio list of the
// three exercise types with the chosen type's description, and one button that starts the
// recording of that type or cancels the running one. Both hands' menus follow the recorder's
// menus-dirty pair.
class VE_API ExerciseCreatorToolMenuHandler : public ToolMenuHandler
{
public:
    explicit ExerciseCreatorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // The record button's text, the radio's selection and the type's description.
    void RefreshRecordControls();
    int GetSelectedType() const { return m_selectedType; }

private:
    LearningModuleRecorderState* Recorder() const;

    int m_selectedType = 0;
};
