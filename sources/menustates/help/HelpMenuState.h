#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <functional>
#include <map>
#include <string>

class GuiElement;

// The help menu: a tutorials tab listing the built-in tutorial presentations (a click plays
// one, after stopping what plays) and a commands tab whose page the document defines; two
// buttons offer, after a question, to open the online tutorial page or the voice-command
// list in the desktop's browser. It hears the actions of its own document only (mask 1) and
// warns of those it does not know.
class VE_API HelpMenuState : public IState
#ifndef SWIG
    ,
                             public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    HelpMenuState(MenuStateMachine* machine, bool mostDerived);
    ~HelpMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return Help; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    void ShowTutorialsTab();
    void ShowCommandsTab();
    // argument: the tutorial's relative path ("training/" and the file name).
    void PlayTutorial(const std::string& argument);
    void AskOpenOnlineTutorials();
    void AskOpenOnlineCommands();

    // The pages the two buttons open (placeholders of this build, never contacted by tests).
    static constexpr const char* kTutorialsAddress = "https://help.example.org/tutorials";
    static constexpr const char* kCommandsAddress = "https://help.example.org/voice-commands";
    static constexpr float kRowPitch = 85.0f;
    static constexpr int kBrowserNoticeMs = 2000;

private:
    void BuildTutorialList();
    void AskOpen(const char* title, const char* address);

    GuiElement* m_buttonTemplate = nullptr;
    std::map<std::string, std::function<void(const Qe::BasicEvents::GUIAction&)>> m_handlers;
};
