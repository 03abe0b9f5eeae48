#pragma once
#include "toolchain/ToolModuleServices.h"

class LearningModuleRecorderState;

// What the exercise creator needs of the application: the recorder of new exercises. The
// application's services object implements it under this name.
class ExerciseCreatorToolServices : public virtual ToolModuleServices
{
public:
    virtual LearningModuleRecorderState* GetLearningModuleRecorderState() const = 0;
};
