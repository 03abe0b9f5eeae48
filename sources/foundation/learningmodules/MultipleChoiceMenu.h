#pragma once
#include <functional>
#include <string>
#include <vector>

// What a multiple-choice question calls of the menu that shows it (the menus' multiple-choice
// state implements it, keeping these names): the action a submitted answer runs and the
// question with its options, numbered n of m, with the option shown as chosen.
class MultipleChoiceMenu
{
public:
    virtual void SetSubmitCallback(std::function<void(const std::string&)> callback) = 0;
    virtual void SetQuestion(const std::vector<std::string>& answers, const std::string& question,
                             int questionNumber, int questionCount,
                             const std::string& preselected) = 0;

protected:
    ~MultipleChoiceMenu() = default;
};
