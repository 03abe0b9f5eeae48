// sources/menustates: the stack of menu states. Hosts push the default and project-viewer
// states, pop, reset and query the front state, press the menu and action buttons and
// tick the menus. The receivers and the tool chain stay inside.

%{
#include "menustates/DefaultMenuState.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/ToolSelectionMenuState.h"
%}

%ignore IState::SetToolchain;
%ignore IState::GetCore;
%ignore IState::GetEventManager;
%ignore IState::GetInputManager;
%include "menustates/IState.h"

%ignore MenuStateMachine::OnEvent;
%ignore MenuStateMachine::InjectCore;
%ignore MenuStateMachine::SetToolchain;
%ignore MenuStateMachine::GetToolchain;
%ignore MenuStateMachine::GetCore;
%ignore MenuStateMachine::GetEventManager;
%ignore MenuStateMachine::GetInputManager;
%ignore MenuStateMachine::GetWristMenu;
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

// The confirmation prompt: hosts set the texts and show or take it down; the buttons'
// actions are C++ function objects.
%{
#include "menustates/ConfirmationPrompt.h"
%}
%ignore ConfirmationPrompt::SetFirstButtonCallback;
%ignore ConfirmationPrompt::SetSecondButtonCallback;
%ignore ConfirmationPrompt::SetThirdButtonCallback;
%include "menustates/ConfirmationPrompt.h"
