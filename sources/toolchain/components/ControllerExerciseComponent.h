#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

// Hands a tool's button presses and releases to the running learning module, whose
// exercises check them; its answer is the component's.
class VE_API ControllerExerciseComponent : public ToolchainComponent
{
public:
    explicit ControllerExerciseComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<ControllerExerciseComponent>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
};

// The same for the learning-module recorder, which records such exercises.
class VE_API ControllerExerciseRecorderComponent : public ToolchainComponent
{
public:
    explicit ControllerExerciseRecorderComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<ControllerExerciseRecorderComponent>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
};
