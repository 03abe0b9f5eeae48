// sources/menustates: the stack of menu states. Hosts push the default and project-viewer
// states, pop, reset and query the front state, press the menu and action buttons and
// tick the menus. The receivers and the tool chain stay inside.

%{
#include "menustates/ChannelToggleList.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/ToolSelectionMenuState.h"
#include "menustates/multiplechoice/MultipleChoiceMenuState.h"
#include "menustates/help/HelpMenuState.h"
#include "menustates/meshreview/MeshReviewMenuState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "menustates/colorswitch/ColorSwitchMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "menustates/config/ConfigMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
%}

%ignore IState::SetToolchain;
%ignore IState::GetCore;
%ignore IState::GetEventManager;
%ignore IState::GetInputManager;
%include "menustates/IState.h"

// The wrist panel's channel boxes: hosts refresh them and set a channel's box; the events
// arrive through the menus' event manager.
%include "menustates/ChannelToggleList.h"

// Hosts answer the machine's prompts and press its buttons with a GUI action; the press
// and hover receivers stay C++.
%rename(OnGUIAction) MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIAction& event);
%ignore MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIPress& event);
%ignore MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIHover& event);
%ignore MenuStateMachine::InjectCore;
%ignore MenuStateMachine::SetToolchain;
%ignore MenuStateMachine::GetToolchain;
%ignore MenuStateMachine::GetCore;
%ignore MenuStateMachine::GetEventManager;
%ignore MenuStateMachine::GetInputManager;
// Questions and the voice box take C++ function objects; notices are open to hosts.
%ignore MenuStateMachine::ShowPrompt(const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&, std::function<void()>,
                                     std::function<void()>, std::function<void()>,
                                     std::shared_ptr<Qe::Texture>);
%ignore MenuStateMachine::ShowPrompt(const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&, std::function<void()>,
                                     std::function<void()>, std::function<void()>);
%ignore MenuStateMachine::ShowVoicePrompt;
%include "menustates/MenuStateMachine.h"

%include "menustates/DefaultMenuState.h"
%include "menustates/ProjectViewerMenuState.h"
%template(PushDefaultMenuState) MenuStateMachine::PushState<DefaultMenuState>;
%template(PushProjectViewerMenuState) MenuStateMachine::PushState<ProjectViewerMenuState>;
%include "menustates/ToolSelectionMenuState.h"
%template(PushToolSelectionMenuState) MenuStateMachine::PushState<ToolSelectionMenuState>;
// The question state: hosts push it and hand it to an exercise, which sets its submit callable.
%include "menustates/multiplechoice/MultipleChoiceMenuState.h"
// A host fills a multiple-choice state it pushed with a question it read; the state's
// submit then answers that question.
%extend MultipleChoiceExercise {
    void SetMenu(MultipleChoiceMenuState* state) { $self->SetMenu(state); }
}
%template(PushMultipleChoiceMenuState) MenuStateMachine::PushState<MultipleChoiceMenuState>;
// The help menu: hosts push it or open it through the application.
%include "menustates/help/HelpMenuState.h"
%template(PushHelpMenuState) MenuStateMachine::PushState<HelpMenuState>;
%include "menustates/meshreview/MeshReviewMenuState.h"
%template(PushMeshReviewMenuState) MenuStateMachine::PushState<MeshReviewMenuState>;
// The library browser: hosts push it, open projects by their library names and read what
// it lists; the letter table and the walk over it stay inside.
%ignore MainMenuState::GetLetterOffsets;
%ignore MainMenuState::GetListedItems;
%ignore MainMenuLayout::CurrentLetter;
%include "menustates/mainmenu/MainMenuState.h"
%template(PushMainMenuState) MenuStateMachine::PushState<MainMenuState>;
// The channel colours: hosts push the menu and read the colour each channel shows.
%include "menustates/colorswitch/ColorSwitchMenuState.h"
%template(PushColorSwitchMenuState) MenuStateMachine::PushState<ColorSwitchMenuState>;
// The volume action menu: hosts push it, rebuild it, drive its sliders and read its labels
// and flags; the generated trees and the thumbnail texture stay inside.
%ignore DenseVoxelActionMenuState::GenerateSliders;
%ignore DenseVoxelActionMenuState::CreateSlider;
%ignore DenseVoxelActionMenuState::CreateDoubleSlider;
%ignore DenseVoxelActionMenuState::SetDoubleSliderSteps;
%ignore DenseVoxelActionMenuState::LoadProjectThumbnail;
%ignore DenseVoxelActionMenuState::FormatSliderValue;
%ignore DenseVoxelActionMenuState::FormatVec2SliderComponent;
%ignore DenseVoxelActionMenuState::FormatVec3SliderComponent;
%include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
%template(PushDenseVoxelActionMenuState) MenuStateMachine::PushState<DenseVoxelActionMenuState>;
// The transfer-function editor: hosts push it and drive its edits; the colour table and the
// preset store stay inside.
%ignore TransferFunctionMenuState::GetColorTable;
%ignore TransferFunctionMenuState::GetPresets;
%include "menustates/transferfunction/TransferFunctionMenuState.h"
%template(PushTransferFunctionMenuState) MenuStateMachine::PushState<TransferFunctionMenuState>;

// The settings menu: hosts raise its actions through OnEvent and read its rules. The
// resolution table and the decoded skybox pair stay C++ (their forms are in the labels).
%ignore ConfigMenuState::GetResolutionOptions;
%ignore ConfigMenuState::ResolutionOptionsFor;
%ignore ConfigMenuState::ShownResolution;
%ignore ConfigMenuState::DecodeSkybox;
%ignore ConfigMenuState::CaptureModes;
%ignore ResolutionOption;
%include "menustates/config/ConfigMenuState.h"
%template(PushConfigMenuState) MenuStateMachine::PushState<ConfigMenuState>;

// The confirmation prompt: hosts set the texts and show or take it down; the buttons'
// actions are C++ function objects.
%{
#include "menustates/ConfirmationPrompt.h"
%}
%ignore ConfirmationPrompt::SetFirstButtonCallback;
%ignore ConfirmationPrompt::SetSecondButtonCallback;
%ignore ConfirmationPrompt::SetThirdButtonCallback;
%include "menustates/ConfirmationPrompt.h"
