#pragma once
#include "datalibraries/QuestionLibrary.h"

#include <vector>

// Stand-in: the library of learning-module exercises. Empty.
class ExerciseLibrary
{
public:
    ExerciseLibrary() = default;
    void ReloadLibrary() {}
    // Turns the question library's questions into exercises.
    void ConvertFromQuestionLibrary(const std::vector<QuestionLibrary::Question>& /*questions*/) {}
};
