#include "toolchain/ToolchainClassRegistry.h"

#include "logging/Print.h"
#include "toolchain/Tool.h"
#include "toolchain/components/ControllerExerciseComponent.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolMenuAction.h"
#include "toolchain/components/DefaultToolObjectMover.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/MovementComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/components/VoiceControlComponent.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace
{
// Every class a tool document may name, in the order the registry keeps them.
constexpr std::array<std::string_view, 82> kClassList = {
    "DefaultToolScene",
    "DefaultToolDevices",
    "DefaultToolMenuAction",
    "DefaultToolObjectMover",
    "BlockSelectorToolLogic",
    "BlockSelectorToolMenuHandler",
    "TeleportComponent",
    "LinePointerComponent",
    "TransformationTool",
    "CutPlane",
    "CutPlaneToolScene",
    "SWCToolScene",
    "SWCToolLogic",
    "CountingToolScene",
    "CountingToolLogic",
    "MeasuringToolLogic",
    "MeasuringToolScene",
    "RoiToolLogic",
    "RoiToolScene",
    "RoiToolMenuHandler",
    "CoordinateReaderScene",
    "OnionTrackerToolLogic",
    "OnionTrackerToolScene",
    "DecoratorToolScene",
    "DecoratorToolLogic",
    "MeshSelectorToolLogic",
    "MeshCorrectorToolLogic",
    "MeshCorrectorToolScene",
    "PointTracerLogic",
    "PointTracerToolScene",
    "CameraToolLogic",
    "CameraToolMenuHandler",
    "MultivariateDataToolLogic",
    "MultivariateDataToolMenuHandler",
    "VoiceRecorderToolLogic",
    "VoiceRecorderToolMenuHandler",
    "HexaRadialMenuComponent",
    "RadialMenuComponent",
    "MultiplayerToolMenuHandler",
    "MultiplayerToolLogic",
    "SwipeControlComponent",
    "LabelToolLogic",
    "LabelToolMenuHandler",
    "KeyFrameToolLogic",
    "KeyFrameToolScene",
    "KeyFrameToolMenuHandler",
    "ProofreadToolLogic",
    "ProofreadToolScene",
    "MeshReviewToolLogic",
    "MeshReviewToolScene",
    "MeshReviewToolMenuHandler",
    "DVIDSliceToolLogic",
    "DVIDSliceToolScene",
    "DVIDSliceToolMenuHandler",
    "DroneDirectorToolLogic",
    "DroneDirectorToolScene",
    "DroneDirectorToolMenuHandler",
    "RayCasterToolLogic",
    "RayCasterToolMenuHandler",
    "NarratorToolLogic",
    "NarratorToolMenuHandler",
    "SWCToolMenuHandler",
    "TransformationToolMenuHandler",
    "TransformationToolScene",
    "CutPlaneToolMenuHandler",
    "CountingToolMenuHandler",
    "MeasuringToolMenuHandler",
    "CoordinateToolMenuHandler",
    "OnionTrackerToolMenuHandler",
    "DecoratorToolMenuHandler",
    "MeshSelectorToolMenuHandler",
    "MeshCorrectorToolMenuHandler",
    "PointTracerToolMenuHandler",
    "DrawingToolLogic",
    "DrawingToolMenuHandler",
    "MovementComponent",
    "ControllerExerciseComponent",
    "MeshMover",
    "VoiceControlComponent",
    "ControllerExerciseRecorderComponent",
    "ExerciseCreatorToolLogic",
    "ExerciseCreatorToolMenuHandler",
};

struct RegistryState
{
    std::map<std::string, const ToolchainClassCreator*> classes;
    std::vector<std::string> order;
};

// Made on first use, so that registration from any static initialiser finds it.
RegistryState& State()
{
    static RegistryState state;
    return state;
}

// The tool chain's own classes; the tool modules add theirs through Register.
void RegisterToolchainClasses()
{
    ToolchainClassRegistry::Register<DefaultToolScene>("DefaultToolScene");
    ToolchainClassRegistry::Register<DefaultToolDevices>("DefaultToolDevices");
    ToolchainClassRegistry::Register<DefaultToolMenuAction>("DefaultToolMenuAction");
    ToolchainClassRegistry::Register<DefaultToolObjectMover>("DefaultToolObjectMover");
    ToolchainClassRegistry::Register<LinePointerComponent>("LinePointerComponent");
    ToolchainClassRegistry::Register<HexaRadialMenuComponent>("HexaRadialMenuComponent");
    ToolchainClassRegistry::Register<RadialMenuComponent>("RadialMenuComponent");
    ToolchainClassRegistry::Register<MovementComponent>("MovementComponent");
    ToolchainClassRegistry::Register<ControllerExerciseComponent>("ControllerExerciseComponent");
    ToolchainClassRegistry::Register<VoiceControlComponent>("VoiceControlComponent");
    ToolchainClassRegistry::Register<ControllerExerciseRecorderComponent>(
        "ControllerExerciseRecorderComponent");
}

struct ToolchainRegistrar
{
    ToolchainRegistrar() { RegisterToolchainClasses(); }
};
const ToolchainRegistrar g_toolchainRegistrar;
} // namespace

size_t ToolchainClassRegistry::ListPosition(const std::string& name)
{
    return size_t(std::find(kClassList.begin(), kClassList.end(), name) - kClassList.begin());
}

void ToolchainClassRegistry::Register(const std::string& name, const ToolchainClassCreator* creator)
{
    RegistryState& state = State();
    const bool known = state.classes.count(name) != 0;
    state.classes[name] = creator;
    if (known)
        return;
    // Before the first name that comes later in the list; unlisted names stay last.
    const size_t position = ListPosition(name);
    auto at =
        std::find_if(state.order.begin(), state.order.end(),
                     [&](const std::string& other) { return ListPosition(other) > position; });
    if (position == kClassList.size())
        at = state.order.end();
    state.order.insert(at, name);
}

const std::map<std::string, const ToolchainClassCreator*>& ToolchainClassRegistry::GetClasses()
{
    return State().classes;
}

const std::vector<std::string>& ToolchainClassRegistry::GetRegistrationOrder()
{
    return State().order;
}

void ToolchainClassRegistry::LogRegisteredClasses()
{
    for (const std::string& name : State().order)
        Print(LogLevel::Info, "Registered toolchain class: %s", name.c_str());
}

ToolchainComponent* CreateToolchainComponent(Tool* tool, const std::string& name)
{
    const auto& classes = State().classes;
    auto it = classes.find(name);
    if (it == classes.end() || !tool || !it->second)
        return nullptr;
    return it->second->Create(tool);
}
