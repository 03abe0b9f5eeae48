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

#include <vector>

namespace
{
template <typename T> class TypedCreator final : public ToolchainClassCreator
{
public:
    ToolchainComponent* Create(Tool* tool) const override { return tool->AddComponent<T>(); }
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

template <typename T> void RegisterToolchainClass(const char* name)
{
    Print(LogLevel::Info, "Registered toolchain class: %s", name);
    RegistryState& state = State();
    static const TypedCreator<T> creator;
    state.classes[name] = &creator;
    state.order.emplace_back(name);
}

// In the order of the full list of the tool classes; those of subsystems not built yet are
// left out until their classes exist.
void RegisterToolchainClasses()
{
    RegisterToolchainClass<DefaultToolScene>("DefaultToolScene");
    RegisterToolchainClass<DefaultToolDevices>("DefaultToolDevices");
    RegisterToolchainClass<DefaultToolMenuAction>("DefaultToolMenuAction");
    RegisterToolchainClass<DefaultToolObjectMover>("DefaultToolObjectMover");
    RegisterToolchainClass<LinePointerComponent>("LinePointerComponent");
    RegisterToolchainClass<HexaRadialMenuComponent>("HexaRadialMenuComponent");
    RegisterToolchainClass<RadialMenuComponent>("RadialMenuComponent");
    RegisterToolchainClass<DroneDirectorToolScene>("DroneDirectorToolScene");
    RegisterToolchainClass<MovementComponent>("MovementComponent");
    RegisterToolchainClass<ControllerExerciseComponent>("ControllerExerciseComponent");
    RegisterToolchainClass<VoiceControlComponent>("VoiceControlComponent");
    RegisterToolchainClass<ControllerExerciseRecorderComponent>(
        "ControllerExerciseRecorderComponent");
    RegisterToolchainClass<ExerciseCreatorToolLogic>("ExerciseCreatorToolLogic");
}

struct ToolchainRegistrar
{
    ToolchainRegistrar() { RegisterToolchainClasses(); }
};
const ToolchainRegistrar g_toolchainRegistrar;
} // namespace

const std::map<std::string, const ToolchainClassCreator*>& ToolchainClassRegistry::GetClasses()
{
    return State().classes;
}

const std::vector<std::string>& ToolchainClassRegistry::GetRegistrationOrder()
{
    return State().order;
}

ToolchainComponent* CreateToolchainComponent(Tool* tool, const std::string& name)
{
    const auto& classes = State().classes;
    auto it = classes.find(name);
    if (it == classes.end() || !tool)
        return nullptr;
    return it->second->Create(tool);
}
