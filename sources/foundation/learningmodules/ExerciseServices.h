#pragma once
#include <string>

// What an exercise calls of the application: the heads-up display it clears when it stops
// or completes. The application implements it and hands itself to the exercises' `Init`.
class ExerciseServices
{
public:
    // Hides the text the heads-up display shows.
    virtual void HideHudText() = 0;

protected:
    ~ExerciseServices() = default;
};
