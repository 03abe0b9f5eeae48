// What a peer or a recording puts into the shared state for the mirrored menus: the first
// part is the narration menu state (two bytes), the format version (four), the mirrored
// user's primary and secondary hand matrices, the presenter's menu handle (64 bytes each),
// the open-menu and radial masks (four bytes each) and the radial selections (one byte
// each); the second and third parts are that user's primary and secondary tool names. The
// engine applies the state and pre-renders and draws the narrator display twice, with the
// later frame's deferred deletions run. Built in a real OpenGL context without a window,
// in a home and settings folder of the process.
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/Camera.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Toolchain.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using Block = StateSync::WorldStateBlock;

struct Engine
{
    Core* core = nullptr;
    std::shared_ptr<Toolchain> toolchain;
    NullToolchainHost host;
    Qe::Camera camera;
};

Engine* g_engine = nullptr;

template <typename T> T Take(std::string_view& bytes)
{
    T value{};
    const size_t n = std::min(sizeof(T), bytes.size());
    std::memcpy(static_cast<void*>(&value), bytes.data(), n);
    bytes.remove_prefix(n);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!Fuzz::UseHeadlessGL())
        return 0;
    const std::filesystem::path home = Fuzz::ProcessFolder() / "home";
    std::filesystem::create_directories(home);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(name, home.c_str(), 1);
    ConfigFiles::SetSettingsFolder(Fuzz::ProcessFolder() / "settings");
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(Fuzz::SourceRoot() / "data"));
    ConfigManager::LoadConfig();
    GUILoader::Instance().SetGuiFolder("Menus/");
    // Kept to the end of the process: the context goes with it.
    g_engine = new Engine();
    g_engine->core = new Core(glm::ivec2(96, 96), true);
    g_engine->toolchain = std::make_shared<Toolchain>(&g_engine->host);
    g_engine->toolchain->InitFromText(
        "<tools><tool name=\"transformTool\" icon=\"noTool.pvr\" displayName=\"Transform\" "
        "order=\"0\" /><tool name=\"CutplaneTool\" icon=\"noTool.pvr\" displayName=\"Cut\" "
        "order=\"1\" /></tools>",
        "fuzz");
    MenuStateMachine* menus = g_engine->core->GetMenuStateMachine();
    menus->SetToolchain(g_engine->toolchain);
    menus->PushState<DefaultMenuState>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_engine)
        return 0;
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 3);
    std::string_view fields = parts.empty() ? std::string_view() : parts[0];
    const uint16_t value = Take<uint16_t>(fields);
    const int32_t version = Take<int32_t>(fields);
    const glm::mat4 primary = Take<glm::mat4>(fields);
    const glm::mat4 secondary = Take<glm::mat4>(fields);
    const glm::mat4 handle = Take<glm::mat4>(fields);
    const uint32_t menusOpen = Take<uint32_t>(fields);
    const uint32_t leftOpen = Take<uint32_t>(fields);
    const uint32_t rightOpen = Take<uint32_t>(fields);
    const uint8_t leftSelection = Take<uint8_t>(fields);
    const uint8_t rightSelection = Take<uint8_t>(fields);

    Core* core = g_engine->core;
    StateSync::WorldState* world = core->GetWorldState();
    world->Reset();
    // The hands go where a slot of the owner byte would put them, inside the 32 slots.
    const size_t slot = size_t((value >> 8) & 31);
    world->Set<uint16_t>(Block::NarrationMenuState, value);
    world->Set<int32_t>(Block::Version, version);
    world->Set<glm::mat4>(Block::HandleTransforms2 + slot * sizeof(glm::mat4), primary);
    world->Set<glm::mat4>(Block::HandleTransforms + slot * sizeof(glm::mat4), secondary);
    world->Set<glm::mat4>(Block::NarrationMenuTransform, handle);
    world->Set<uint32_t>(Block::AreMenusOpen, menusOpen);
    world->Set<uint32_t>(Block::AreLeftRadialMenusOpen, leftOpen);
    world->Set<uint32_t>(Block::AreRightRadialMenusOpen, rightOpen);
    world->Set<uint8_t>(Block::LeftRadialMenuSelection + slot, leftSelection);
    world->Set<uint8_t>(Block::RightRadialMenuSelection + slot, rightSelection);
    world->Set<uint32_t>(Block::MenuPanelVisibility, menusOpen);
    StateSync::StringList first(32);
    StateSync::StringList second(32);
    if (parts.size() > 1)
        second[slot] = std::string(parts[1]);
    if (parts.size() > 2)
        first[slot] = std::string(parts[2]);
    StateSync::WorldStateFields::SetStringListField(world->m_sections,
                                                    StateSync::SecondToolNamesSection, second);
    StateSync::WorldStateFields::SetStringListField(world->m_sections,
                                                    StateSync::FirstToolNamesSection, first);

    MenuStateMachine* menus = core->GetMenuStateMachine();
    TaskManager& pool = TaskManager::GetInstance();
    for (int frame = 0; frame < 2; ++frame)
    {
        menus->UpdateNarrationMenuState(value);
        menus->OnTick(0.011f);
        menus->OnNarratorUIPreRender();
        menus->OnNarratorUIRender(&g_engine->camera);
        pool.WaitForAll();
        pool.RunMainThreadTasks();
    }
    menus->UpdateNarrationMenuState(0);
    pool.WaitForAll();
    pool.RunMainThreadTasks();
    return 0;
}
