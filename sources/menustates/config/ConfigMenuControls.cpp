// The General, Rendering (outside the room) and Controller tabs of the settings menu.
#include "menustates/config/ConfigMenuState.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/Project.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "virtualdisplay/ScreenSaver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kWorkingSetMin = 0.1f;
constexpr float kWorkingSetMax = 2.0f;

// Whether the surface cut follows the session (connected) or a narration being played.
bool SurfaceCutShared(ProjectServices* core)
{
    if (!core)
        return false;
    MultiplayerClient* client = core->GetMultiplayerClient();
    NarrationPlayer* player = core->GetNarrationPlayer();
    return (client && client->GetState() == MultiplayerClient::Connected) ||
           (player && player->GetState() == 2);
}

RenderSchemes::Render* CurrentRender(VoxelProject* project)
{
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}
} // namespace

float ConfigMenuState::ShownWorkingSet(float value)
{
    if (!std::isfinite(value))
        return kWorkingSetMin;
    return std::clamp(value, kWorkingSetMin, kWorkingSetMax);
}

float ConfigMenuState::StepWorkingSet(float value, bool up)
{
    // The wrap tests the plain step; the result is then rounded to the tenth, so that float
    // steps reach both ends (without it 1.9000003 wraps before 2.0 and 0.1999997 before 0.1).
    constexpr float slack = 1e-4f;
    float next = ShownWorkingSet(value) + (up ? 0.1f : -0.1f);
    if (up && next > kWorkingSetMax + slack)
        next = kWorkingSetMin;
    else if (!up && next < kWorkingSetMin - slack)
        next = kWorkingSetMax;
    return std::round(next * 10.0f) / 10.0f;
}

int32_t ConfigMenuState::StepMaxLevel(int32_t value, bool up)
{
    const int64_t next = int64_t(value) + (up ? 1 : -1);
    return int32_t(std::min<int64_t>(std::max<int64_t>(next, 0), 10));
}

std::string ConfigMenuState::MaxLevelText(int32_t value)
{
    const std::string text = std::to_string(value);
    return text == "0" ? "None" : text;
}

void ConfigMenuState::BuildGeneralTab()
{
    ProjectServices* core = GetCore();
    BindCheck("check_component_color", "componentColoring", "single_color_swc");
    BindCheck("showScaleBar", "scaleBar", "showScaleBar",
              [this](bool on)
              {
                  ProjectServices* services = GetCore();
                  VoxelProject* project = m_builtProject;
                  if (!project || !services)
                      return;
                  MultiplayerClient* client = services->GetMultiplayerClient();
                  if (client && client->GetState() == MultiplayerClient::Connected)
                      return;
                  ObjectScene* scene = services->GetObjectScene();
                  MeasuringToolManager* tools = project->GetMeasuringToolManager();
                  if (!scene || !tools)
                      return;
                  if (on)
                  {
                      tools->ResetScaleBar();
                      scene->AddObject(tools->GetScaleBar(), "Default");
                  }
                  else
                      scene->RemoveObject(tools->GetScaleBar(), "Default");
              });
    BindCheck("distanceFade", "distanceFade", "distanceFade");
    BindCheck("RenderToolsForScreenshot", "RenderToolsForScreenshot", "RenderToolsForScreenshot");
    BindCheck("demoMode", "demoMode", "demoMode",
              [this](bool on)
              {
                  if (!on)
                      return;
                  if (ProjectServices* services = GetCore())
                      if (HUD* hud = services->GetHUD())
                          hud->ShowText(
                              "Demo mode activated. Press the O key on your keyboard to exit.",
                              3000, 0.0003f);
              });
    BindCheck("check_showBoundingBox", "showBoundingBox", "showBoundingBox");
    BindCheck("check_showCitation", "showCitation", "showCitation");
    BindCheck("check_watertight", "watertight", "watertightROI");
    BindCheck("check_colorBlind", "useColorBlindMode", "colorBlind",
              [this](bool on)
              {
                  VoxelProject* project = m_builtProject;
                  if (!project)
                      return;
                  // One channel follows the colour-switch menu's rule: white on, red off.
                  if (project->GetChannelCount() < 2)
                  {
                      project->SetColorIdForChannel(0, on ? 7 : 0);
                      return;
                  }
                  const int on4[4] = {6, 2, 4, 5};
                  const int off4[4] = {0, 3, 5, 6};
                  for (int channel = 0; channel < 4; ++channel)
                      project->SetColorIdForChannel(channel, on ? on4[channel] : off4[channel]);
              });
    BindCheck("check_pdbChainColoring", "pdbChainColoring", "pdbChainColoring");
    BindCheck("check_enablePDBInteraction", "enablePDBInteraction", "enablePDBInteraction");
    BindCheck("check_cutplaneMaskInteraction", "cutplaneMaskInteraction",
              "cutplaneMaskInteraction");
    BindCheck("check_enableSubtitles", "enableSubtitles", "enableSubtitles");

    // The difference shader only makes sense for a project whose render is not RGB.
    RenderSchemes::Render* render = CurrentRender(m_builtProject);
    // Hidden and switched off rather than deleted: the box comes back when a later build
    // finds a project it applies to.
    const bool applies = m_builtProject && !(render && render->IsOptionEnabled("COLORRGB"));
    if (GuiElement* box = Find("check_useDifferenceShader"))
    {
        box->SetVisible(applies);
        box->SetEnabled(applies);
    }
    if (GuiElement* label = Find("useDifferenceShaderLabel"))
        label->SetVisible(applies);
    if (applies)
        SetChecked("check_useDifferenceShader", render && render->IsOptionEnabled("DIFF"));
    On("useDifferenceShader",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           if (RenderSchemes::Render* current = CurrentRender(m_builtProject))
               current->EnableOption("DIFF", event.checked, true);
       });

    SetChecked("button_startExhibitMode", false);
    On("button_startExhibitMode",
       [this](const Qe::BasicEvents::GUIAction&)
       {
           MenuStateMachine* machine = m_machine;
           if (ProjectServices* services = GetCore())
               if (ScreenSaver* saver = services->GetScreenSaver())
                   saver->SetIsExhibitMode(true);
           // This state is deleted by the pop later; nothing of it is used after the push.
           machine->PopState();
           machine->PushState<MainMenuState>();
       });

    BindSlider("RadiusSizeSlider", "radius_multiplier_value", "radiusMultiplier",
               "radiusMultiplier", "%.1fx", ConfigManager::GetFloatVariable("radiusMultiplier"));
    float cut = ConfigManager::GetFloatVariable("surfaceCutOffset");
    if (SurfaceCutShared(core))
        if (StateSync::WorldState* world = core->GetWorldState())
            cut = world->Get<float>(StateSync::WorldStateBlock::MeshCutDistance);
    BindSlider("CutSurfaceOffsetSlider", "surfaceCutOffset_label", "surfaceCutOffset",
               "surfaceCutOffset", "%.1f", cut,
               [this](float value)
               {
                   if (ProjectServices* services = GetCore())
                       if (MultiplayerClient* client = services->GetMultiplayerClient())
                           client->UpdateMeshCutDistance(value);
               });
    BindSlider("menuBrightnessSlider", "menuBrightnessValue", "menuBrightness", "menuBrightness",
               "%.0f%%", ConfigManager::GetFloatVariable("menuBrightness"));
    BindSlider("headClippingRadiusSlider", "headClippingRadiusValue", "headClippingRadius",
               "headClippingRadius", "%.1fx",
               ConfigManager::GetFloatVariable("headClippingRadius"));
    AskReset("general_resetDefaults",
             "This will change all <b>General</b> settings back to their defaults.",
             {"surfaceCutOffset", "componentColoring", "scaleBar", "distanceFade",
              "RenderToolsForScreenshot", "demoMode", "showBoundingBox", "showCitation",
              "watertight", "useColorBlindMode", "pdbChainColoring", "enablePDBInteraction",
              "cutplaneMaskInteraction", "radiusMultiplier", "menuBrightness",
              "headClippingRadius"},
             "<b>General</b> settings restored to defaults.", true);
}

void ConfigMenuState::SyncSurfaceCut()
{
    ProjectServices* core = GetCore();
    if (!SurfaceCutShared(core))
        return;
    StateSync::WorldState* world = core->GetWorldState();
    if (!world || !world->m_changed)
        return;
    const float cut = world->Get<float>(StateSync::WorldStateBlock::MeshCutDistance);
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", double(cut));
    SetLabel("surfaceCutOffset_label", text);
    SetSlider("CutSurfaceOffsetSlider", cut);
}

void ConfigMenuState::BuildRenderingTab()
{
    ProjectServices* core = GetCore();
    auto workingSetLabel = [this](float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f ", double(value));
        SetLabel("label_workingset_size", text);
    };
    workingSetLabel(ShownWorkingSet(ConfigManager::GetFloatVariable("blockStop")));
    for (const bool up : {true, false})
        On(up ? "volaction_inc_workingset" : "volaction_dec_workingset",
           [up, workingSetLabel](const Qe::BasicEvents::GUIAction&)
           {
               const float next = StepWorkingSet(ConfigManager::GetFloatVariable("blockStop"), up);
               ConfigManager::SetFloatVariable("blockStop", next);
               workingSetLabel(ConfigManager::GetFloatVariable("blockStop"));
           });
    // A stored depth outside 0-10 shows as the nearest one the steppers reach.
    SetLabel("label_maxdepth",
             MaxLevelText(std::clamp(ConfigManager::GetIntVariable("maxLevel"), 0, 10)));
    for (const bool up : {true, false})
        On(up ? "volaction_inc_maxdepth" : "volaction_dec_maxdepth",
           [this, up](const Qe::BasicEvents::GUIAction&)
           {
               const int32_t next = StepMaxLevel(ConfigManager::GetIntVariable("maxLevel"), up);
               ConfigManager::SetIntVariable("maxLevel", next);
               SetLabel("label_maxdepth", MaxLevelText(ConfigManager::GetIntVariable("maxLevel")));
           });
    BindCheck("check_showSubBoundingBoxes", "showSubBoundBoxs", "showSubBoundingBoxes");
    BindCheck("check_forceIsotropicity", "forceIsotropicity", "forceIsotropicity");
    BindCheck("check_enable_fxaa", "FXAA", "enableFXAA");
    BindCheck("check_enable_msaa", "MSAA", "enableMSAA");

    // The bound project (when it is a voxel project) and the attached one, each once.
    auto projects = [this]()
    {
        std::vector<VoxelProject*> list;
        if (ProjectServices* services = GetCore())
        {
            if (auto* bound = dynamic_cast<VoxelProject*>(services->GetProject()))
                list.push_back(bound);
            if (VoxelProject* attached = services->GetAttachedProject())
                if (std::find(list.begin(), list.end(), attached) == list.end())
                    list.push_back(attached);
        }
        return list;
    };
    SetChecked("FoveationCheckbox", ConfigManager::GetFloatVariable("voxelDistortionCoeff") > 1.0f);
    On("enableFoveation",
       [projects](const Qe::BasicEvents::GUIAction& event)
       {
           ConfigManager::SetFloatVariable("voxelDistortionCoeff", event.checked ? 4.0f : 1.0f);
           for (VoxelProject* project : projects())
               project->SetFoveated(event.checked);
       });
    SetChecked("check_interpolateVoxels", ConfigManager::GetBoolVariable("interpolateVoxels"));
    On("interpolateVoxels",
       [projects](const Qe::BasicEvents::GUIAction& event)
       {
           for (VoxelProject* project : projects())
               if (OctreeDriver* octree = project->GetOctree())
                   octree->ClearCache();
           ConfigManager::SetBoolVariable("interpolateVoxels", event.checked);
       });
    BindCheck("check_renderInsideOfMeshes", "renderMeshBackFaces", "renderInsideOfMeshes");
    BindCheck("check_enableTexMeshShading", "meshTexLuminanceOn", "enableTexMeshShading");
    BindCheck("check_enableShinySurfaces", "shinySurfaces", "shinySurfaces");

    std::string hint;
    const std::vector<VoxelProject*> open = projects();
    auto depth = [](VoxelProject* project)
    { return std::to_string(project->GetProjectFile().GetPyramidHeight() + 1); };
    if (open.size() >= 2)
        hint = "<c#ffffff99>The opened projects have max depths of " + depth(open[0]) + " and " +
               depth(open[1]) + ".</c>";
    else if (open.size() == 1)
        hint = "<c#ffffff99>The opened project has a max depth of " + depth(open[0]) + ".</c>";
    SetLabel("MaxDepthHint", hint);
    (void)core;

    BuildRoomControls();
    AskReset("octree_resetDefaults",
             "This will change all <b>Rendering</b> settings back to their defaults.",
             {"blockStop", "maxLevel", "showSubBoundBoxs", "forceIsotropicity", "skyboxID", "FXAA",
              "MSAA", "useAutoRoomBrightness", "skyboxBrightness", "roomBrightness",
              "voxelDistortionCoeff", "skyboxBrightness", "interpolateVoxels",
              "renderMeshBackFaces", "meshTexLuminanceOn", "shinySurfaces"},
             "<b>Rendering</b> settings restored to defaults.", false);
}

void ConfigMenuState::BuildControllerTab()
{
    BindSlider("controllerSmoothingSlider", "controllerSmoothingValue", "controllerSmoothing",
               "controllerSmoothingSlider", "%.1f",
               ConfigManager::GetFloatVariable("controllerSmoothing"));
    SetLabel("option_label_hand",
             ConfigManager::GetBoolVariable("isPrimaryWristHand") ? "Left" : "Right");
    On("switch_hand",
       [this](const Qe::BasicEvents::GUIAction&)
       {
           const bool next = !ConfigManager::GetBoolVariable("isPrimaryWristHand");
           ConfigManager::SetBoolVariable("isPrimaryWristHand", next);
           SetLabel("option_label_hand", next ? "Left" : "Right");
       });
    static const char* const kBoxes[][2] = {
        {"check_showButtonLabels", "showButtonLabels"},
        {"check_primarySwipeToRotate", "primarySwipeToRotate"},
        {"check_secondarySwipeToRotate", "secondarySwipeToRotate"},
        {"check_primaryTeleport", "primaryTeleport"},
        {"check_secondaryTeleport", "secondaryTeleport"},
        {"check_primaryFreeFly", "primaryFreeFly"},
        {"check_secondaryFreeFly", "secondaryFreeFly"},
        {"check_primaryRadialMenuTouchpadMode", "primaryRadialMenuTouchpadMode"},
        {"check_secondaryRadialMenuTouchpadMode", "secondaryRadialMenuTouchpadMode"}};
    for (const auto& box : kBoxes)
        BindCheck(box[0], box[1], box[1]);
    AskReset("controller_resetDefaults",
             "This will change all <b>Controller</b> settings back to their defaults.",
             {"controllerSmoothing", "isPrimaryWristHand", "showButtonLabels",
              "primarySwipeToRotate", "secondarySwipeToRotate", "primaryTeleport",
              "secondaryTeleport", "primaryFreeFly", "secondaryFreeFly",
              "primaryRadialMenuTouchpadMode", "secondaryRadialMenuTouchpadMode"},
             "<b>Controller</b> settings restored to defaults.", false);
}
