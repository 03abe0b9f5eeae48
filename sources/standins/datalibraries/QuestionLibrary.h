#pragma once
#include <vector>

// Stand-in: the library of quiz questions. Empty.
class QuestionLibrary
{
public:
    struct Question
    {
    };

    QuestionLibrary() = default;
    void ReloadLibrary() {}
    const std::vector<Question>& GetQuestions() const { return m_questions; }

private:
    std::vector<Question> m_questions;
};
