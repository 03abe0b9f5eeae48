#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/MultipleChoiceMenu.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

class GuiElement;

// One multiple-choice question of a learning module in the menu view: a scrolling list whose
// first row is the numbered question and whose further rows are the answers, lettered A, B,
// ..., and a submit button. A click chooses an answer (rows with the same text are chosen
// together); submitting hands the chosen text to the creator's callable, which judges it. The
// state never pops itself: the exercise that pushed it pops it. Texts are UTF-8; bytes that
// are no UTF-8 show as replacement characters. It hears the actions of its own document only
// (mask 1) and warns of those it does not know.
class VE_API MultipleChoiceMenuState : public IState
#ifndef SWIG
    ,
                                       public EventReceiver<Qe::BasicEvents::GUIAction>,
                                       public MultipleChoiceMenu
#endif
{
public:
    MultipleChoiceMenuState(MenuStateMachine* machine, bool mostDerived);
    ~MultipleChoiceMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return MultipleChoice; }
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
    void SetSubmitCallback(std::function<void(const std::string&)> callback) override;
#endif

    // Replaces the rows and the selection; preselected is empty for none.
    void SetQuestion(const std::vector<std::string>& answers, const std::string& question,
                     int questionNumber, int questionCount,
                     const std::string& preselected) override;
    const std::string& GetSelected() const
    {
        return m_selected;
    }
    const std::vector<std::string>& GetChoices() const
    {
        return m_choices;
    }
    const std::string& GetQuestion() const
    {
        return m_question;
    }
    // The list that holds the rows; null when the document lacks it.
    GuiElement* GetList() const;

    // Row geometry, in points.
    static constexpr float kInitialPitch = 85.0f;
    static constexpr float kFirstRowTop = 10.0f;
    static constexpr float kRowGap = 20.0f;
    static constexpr float kLineHeight = 65.0f;
    static constexpr float kExtraLineHeight = 30.0f;
    static constexpr float kLetterColumn = 50.0f;

private:
    void LayoutRow(GuiElement* row, int index, float& y);

    GuiElement* m_choiceTemplate = nullptr;
    GuiElement* m_questionTemplate = nullptr;
    std::map<std::string, std::function<void(const Qe::BasicEvents::GUIAction&)>> m_handlers;
    std::vector<std::string> m_choices;
    std::string m_question;
    std::string m_selected;
    int m_questionNumber = 0;
    int m_questionCount = 0;
    glm::vec2 m_listExtents{0.0f, 0.0f};
    std::function<void(const std::string&)> m_submitCallback;
};
