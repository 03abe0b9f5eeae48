#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

// The exercise creator's logic: it has no behaviour of its own (the menu does the work) and
// exists so that the tool document can list a logic; unlike the component default it is shown,
// so that the tool's controller and menu appear.
class VE_API ExerciseCreatorToolLogic : public ToolchainComponent
{
public:
    explicit ExerciseCreatorToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<ExerciseCreatorToolLogic>(); }

    bool IsHidden() override { return false; }
};
