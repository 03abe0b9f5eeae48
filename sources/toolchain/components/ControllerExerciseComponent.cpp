#include "toolchain/components/ControllerExerciseComponent.h"

#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"

bool ControllerExerciseComponent::OnButtonPress(Qe::VR::IControllerPtr device,
                                                Qe::VR::IControllerPtr other, int32_t button)
{
    return m_tool->GetHost()->LearningModuleButton(true, device, other, button);
}

bool ControllerExerciseComponent::OnButtonUnpress(Qe::VR::IControllerPtr device,
                                                  Qe::VR::IControllerPtr other, int32_t button)
{
    return m_tool->GetHost()->LearningModuleButton(false, device, other, button);
}

bool ControllerExerciseRecorderComponent::OnButtonPress(Qe::VR::IControllerPtr device,
                                                        Qe::VR::IControllerPtr other,
                                                        int32_t button)
{
    return m_tool->GetHost()->LearningRecorderButton(true, device, other, button);
}

bool ControllerExerciseRecorderComponent::OnButtonUnpress(Qe::VR::IControllerPtr device,
                                                          Qe::VR::IControllerPtr other,
                                                          int32_t button)
{
    return m_tool->GetHost()->LearningRecorderButton(false, device, other, button);
}
