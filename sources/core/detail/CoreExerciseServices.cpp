#include "core/detail/CoreExerciseServices.h"

#include "aws/S3Handler.h"
#include "cloudxr/CloudXRConcierge.h"
#include "core/Core.h"
#include "datalibraries/ExerciseLibrary.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/learningmodules/ExerciseButton.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/multiplechoice/MultipleChoiceMenuState.h"
#include "narration/NarrationPlayer.h"
#include "online/UserAuthenticator.h"
#include "presentations/PresentationManager.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardManager.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <limits>
#include <utility>

// One exercise's hearing of the menus' GUI actions: every dispatch reaches it.
class CoreGuiActionListener final : public EventReceiver<Qe::BasicEvents::GUIAction>
{
public:
    explicit CoreGuiActionListener(std::function<void(const ExerciseGuiAction&)> listener)
        : m_listener(std::move(listener))
    {
    }
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override
    {
        // A plain action is pressed; a slider still moving is not yet.
        m_listener({event.action, event.argument, event.checked, event.ongoing});
    }

private:
    std::function<void(const ExerciseGuiAction&)> m_listener;
};

namespace
{
VoxelProject* Current(Core* core)
{
    return core ? core->GetCurrentProject() : nullptr;
}
} // namespace

CoreExerciseServices::CoreExerciseServices(Core* core) : m_core(core) {}

CoreExerciseServices::~CoreExerciseServices()
{
    m_alive.reset();
    m_listeners.clear();
}

void CoreExerciseServices::HideHudText()
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowText("", 0);
}

void CoreExerciseServices::ShowHudText(const std::string& text, int32_t durationMs,
                                       const glm::vec2& relativePosition)
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowText(text, durationMs, 0.0005f, relativePosition);
}

void CoreExerciseServices::ShowHudNotification(const std::string& text, int32_t durationMs)
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowNotification(text, durationMs);
}

std::string CoreExerciseServices::WordWrap(const std::string& text, int32_t widthPixels,
                                           const std::string& style)
{
    TextEngine& engine = TextEngine::Instance();
    const int32_t font = engine.GetFontStyle(style);
    return font < 0 ? text : engine.GetWordWrappedString(text, widthPixels, font);
}

bool CoreExerciseServices::IsMenuOpen()
{
    const MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus && menus->IsMenuOpen();
}

void CoreExerciseServices::PressMenuButton()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->OnMenuButton();
}

void CoreExerciseServices::SetMenuOpen(bool open)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->SetIsMenuOpen(open, false);
}

void CoreExerciseServices::SetMenuButtonEnabled(bool enabled)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->SetMenuButtonEnabled(enabled);
}

void CoreExerciseServices::SetTool(bool primaryHand, const std::string& toolName)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->SetTool(primaryHand, toolName);
}

void CoreExerciseServices::ReloadViewerPodium()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ReloadViewerPodium();
}

bool CoreExerciseServices::IsMultipleChoiceMenuInFront()
{
    const MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus && dynamic_cast<MultipleChoiceMenuState*>(menus->GetFrontState()) != nullptr;
}

void CoreExerciseServices::PushMultipleChoiceMenu()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->PushState<MultipleChoiceMenuState>();
}

void CoreExerciseServices::PopMultipleChoiceMenu()
{
    if (IsMultipleChoiceMenuInFront())
        m_core->GetMenuStateMachine()->PopState();
}

void CoreExerciseServices::SetMultipleChoiceQuestion(
    const std::vector<std::string>& options, const std::string& question, int32_t sequence,
    int32_t totalSequenceCount, const std::string& selected,
    std::function<void(const std::string&)> onAnswer)
{
    const MenuStateMachine* menus = m_core->GetMenuStateMachine();
    auto* state = menus ? dynamic_cast<MultipleChoiceMenuState*>(menus->GetFrontState()) : nullptr;
    if (!state)
        return;
    state->SetSubmitCallback(std::move(onAnswer));
    state->SetQuestion(options, question, sequence, totalSequenceCount, selected);
}

int32_t
CoreExerciseServices::AddGuiActionListener(std::function<void(const ExerciseGuiAction&)> listener)
{
    Qe::EventManager* events = m_core->GetEventManager();
    if (!events)
        return -1;
    auto receiver = std::make_unique<CoreGuiActionListener>(std::move(listener));
    events->AddListener<Qe::BasicEvents::GUIAction>(receiver.get(),
                                                    std::numeric_limits<int64_t>::max());
    const int32_t id = m_nextListener++;
    m_listeners[id] = std::move(receiver);
    return id;
}

void CoreExerciseServices::RemoveGuiActionListener(int32_t id)
{
    // Destroying a registered receiver removes it from its manager.
    m_listeners.erase(id);
}

bool CoreExerciseServices::IsViewVisible(int32_t view)
{
    const VirtualDisplay* display = m_core->GetVirtualDisplay();
    return display && display->IsViewVisible(view);
}

void CoreExerciseServices::SetViewVisible(int32_t view, bool visible)
{
    if (VirtualDisplay* display = m_core->GetVirtualDisplay())
        display->SetViewVisible(view, visible);
}

void CoreExerciseServices::SetForcePromptFocus(bool force)
{
    if (VirtualDisplay* display = m_core->GetVirtualDisplay())
        display->SetForcePromptFocus(force);
}

bool CoreExerciseServices::ShouldUseVirtualDisplay()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->ShouldUseVirtualDisplay();
}

int32_t CoreExerciseServices::GetVRState()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector ? selector->GetCurrentState() : 0;
}

std::string CoreExerciseServices::GetControllerModelNumber(bool primaryHand)
{
    const VRSelector* selector = m_core->GetVRSelector();
    const std::shared_ptr<Qe::VR::IVR> vr = selector ? selector->GetVR() : nullptr;
    return vr ? vr->GetControllerModelNumber(primaryHand) : std::string();
}

bool CoreExerciseServices::GetAutoBindSteamVR()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->GetAutoBindSteamVR();
}

glm::vec3 CoreExerciseServices::GetTrackedWorldPosition()
{
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    return world ? world->GetTrackedWorldPosition() : glm::vec3(0.0f);
}

glm::mat4 CoreExerciseServices::GetWorldMatrix()
{
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    return world ? world->GetMatrix() : glm::mat4(1.0f);
}

std::string CoreExerciseServices::GetHandToolName(const Toolchain* toolchain, bool primaryHand)
{
    if (!toolchain)
        return std::string();
    return primaryHand ? toolchain->GetPrimaryToolName() : toolchain->GetSecondaryToolName();
}

int32_t CoreExerciseServices::GetHandToolSlot(const Toolchain* toolchain, bool primaryHand)
{
    return toolchain ? int32_t(toolchain->GetActiveSlot(primaryHand ? 1 : 0)) : 0;
}

void CoreExerciseServices::SetHandToolSlot(Toolchain* toolchain, bool primaryHand, int32_t slot)
{
    if (!toolchain)
        return;
    // The slot is taken modulo 3; a negative one counts from the end.
    const size_t index = size_t(((slot % 3) + 3) % 3);
    if (primaryHand)
        toolchain->SetPrimarySlot(index);
    else
        toolchain->SetSecondarySlot(index);
}

bool CoreExerciseServices::IsPrimaryController(const Toolchain* toolchain,
                                               const Qe::VR::IControllerPtr& controller)
{
    return toolchain && controller && toolchain->GetPrimaryController() == controller;
}

ObjectScene* CoreExerciseServices::GetObjectScene()
{
    return m_core->GetObjectScene();
}

ExerciseButtonLabel CoreExerciseServices::CreateButtonLabel(const std::string& text)
{
    ExerciseButtonLabel label;
    LabelTextureFactory* factory = m_core->GetLabelTextureFactory();
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("Medium");
    if (!factory || style < 0)
        return label;
    const glm::ivec2 dpi = engine.GetDPI();
    engine.SetDPI(72, 72);
    label.size = engine.MeasureText(text, style);
    label.texture = factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style,
                                             &label.size, true);
    engine.SetDPI(dpi.x, dpi.y);
    return label;
}

void CoreExerciseServices::DrawSphereInstance(const glm::mat4& model, const glm::vec4& colour)
{
    if (PrimativeMeshRenderer* spheres = m_core->GetInstancedMeshRenderer())
        spheres->AddInstance(model, colour);
}

void CoreExerciseServices::DrawBillboard(const glm::vec3& position, float pointSize,
                                         const ExerciseButtonLabel& label)
{
    if (GeometryRenderer* renderer = m_core->GetGeometryRenderer())
        ExerciseScene::DrawLabelBillboard(*renderer, position, pointSize, label);
}

void CoreExerciseServices::DrawTargetSpheres(const std::vector<glm::vec3>& positions, float radius)
{
    if (GeometryRenderer* renderer = m_core->GetGeometryRenderer())
        ExerciseScene::DrawTargets(*renderer, positions, radius);
}

bool CoreExerciseServices::HasCurrentProject()
{
    return Current(m_core) != nullptr;
}

std::string CoreExerciseServices::GetCurrentProjectName()
{
    const VoxelProject* project = Current(m_core);
    return project ? project->GetProjectName() : std::string();
}

glm::vec3 CoreExerciseServices::ProjectToWorld(const glm::vec3& position)
{
    const VoxelProject* project = Current(m_core);
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    return transformation ? transformation->LocalToWorld(position) : position;
}

float CoreExerciseServices::GetProjectZoom()
{
    const VoxelProject* project = Current(m_core);
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation)
        return 1.0f;
    const float fit = transformation->GetNormalisedScale();
    return fit > 0.0f ? transformation->GetScale() / fit : 1.0f;
}

void CoreExerciseServices::OpenExerciseProject(const std::string& projectName)
{
    CardManager* cards = m_core->GetCardManager();
    if (!cards)
        return;
    auto [restoring, card] = cards->GetIsRestoringSharedCard();
    card.m_projectName = projectName;
    cards->RestoreState(card, restoring, false, CardUserPlace::Seat);
}

std::vector<std::string> CoreExerciseServices::GetAvailableLabels()
{
    const VoxelProject* project = Current(m_core);
    const LabelManager* labels = project ? project->GetLabelManager() : nullptr;
    return labels ? labels->GetAvailableLabels() : std::vector<std::string>();
}

std::vector<ExercisePlacedLabel> CoreExerciseServices::GetPlacedLabels()
{
    std::vector<ExercisePlacedLabel> placed;
    const VoxelProject* project = Current(m_core);
    if (const LabelManager* labels = project ? project->GetLabelManager() : nullptr)
        for (const LabelManager::PlacedLabelInfo& label : labels->GetPlacedLabels())
            placed.push_back({label.position, label.text, label.scale});
    return placed;
}

void CoreExerciseServices::LoadLabels(const std::vector<std::string>& texts,
                                      const std::vector<ExercisePlacedLabel>& placed)
{
    const VoxelProject* project = Current(m_core);
    LabelManager* labels = project ? project->GetLabelManager() : nullptr;
    if (!labels)
        return;
    std::vector<LabelManager::PlacedLabelInfo> infos;
    for (const ExercisePlacedLabel& label : placed)
        infos.push_back({label.position, label.text, label.scale});
    labels->LoadLabels(texts, infos);
}

void CoreExerciseServices::LoadLabelsFromDB()
{
    const VoxelProject* project = Current(m_core);
    if (LabelManager* labels = project ? project->GetLabelManager() : nullptr)
        labels->LoadLabelsFromDB();
}

bool CoreExerciseServices::CurrentProjectHasMeshes()
{
    const VoxelProject* project = Current(m_core);
    const std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr;
    return meshes && meshes->HasMeshes();
}

void CoreExerciseServices::ClearMeshSelection()
{
    const VoxelProject* project = Current(m_core);
    if (MeshManager* meshes = project ? project->GetMeshManager() : nullptr)
        meshes->SetSelectedMesh(nullptr);
}

bool CoreExerciseServices::GetSelectedMeshName(std::string& name)
{
    const VoxelProject* project = Current(m_core);
    const MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    const std::shared_ptr<SurfaceMesh> selected = meshes ? meshes->GetSelectedMesh() : nullptr;
    if (!selected)
        return false;
    name = selected->GetName();
    return true;
}

void CoreExerciseServices::ShowVoicePrompt(const ExerciseVoicePrompt& prompt)
{
    VoicePrompt* voice = m_core->GetVoicePrompt();
    if (!voice)
        return;
    voice->SetCancelLabel(prompt.cancelText);
    voice->SetAcceptLabel(prompt.acceptText);
    voice->SetTitle(prompt.title);
    voice->SetOnAccept(prompt.onAccept);
    voice->SetOnCancel(prompt.onCancel);
    voice->SetMaxRecordingSeconds(prompt.maxRecordingSeconds);
    voice->SetTranscriptionFilter(prompt.filter);
    voice->Show();
}

void CoreExerciseServices::ResetVoicePrompt()
{
    if (VoicePrompt* voice = m_core->GetVoicePrompt())
        voice->Reset();
}

std::string CoreExerciseServices::GetVoicePromptText()
{
    const VoicePrompt* voice = m_core->GetVoicePrompt();
    return voice ? voice->GetText() : std::string();
}

void CoreExerciseServices::SetVoicePromptText(const std::string& text)
{
    if (VoicePrompt* voice = m_core->GetVoicePrompt())
        voice->SetText(text);
}

std::filesystem::path CoreExerciseServices::GetVoiceRecordingPath()
{
    return std::filesystem::path(VoicePrompt::GetRecordingPath());
}

void CoreExerciseServices::ShowConfirmation(const ExerciseConfirmation& confirmation)
{
    ConfirmationPrompt* prompt = m_core->GetConfirmationPrompt();
    if (!prompt)
        return;
    prompt->SetMessage(confirmation.text, confirmation.title);
    prompt->SetFirstButtonText(confirmation.firstText);
    prompt->SetSecondButtonText(confirmation.secondText);
    prompt->SetThirdButtonText(confirmation.thirdText);
    prompt->SetFirstButtonCallback(confirmation.first);
    prompt->SetSecondButtonCallback(confirmation.second);
    prompt->SetThirdButtonCallback(confirmation.third);
    prompt->Show();
}

NarrationLibrary* CoreExerciseServices::GetNarrationLibrary()
{
    return m_core->GetNarrationLibrary();
}

bool CoreExerciseServices::HasExerciseEntry(const std::string& title)
{
    const ExerciseLibrary* library = m_core->GetExerciseLibrary();
    return library && library->HasEntry(title);
}

void CoreExerciseServices::AddExerciseEntry(const std::string& title,
                                            const std::shared_ptr<IExercise>& exercise)
{
    if (ExerciseLibrary* library = m_core->GetExerciseLibrary())
        library->AddEntry(title, exercise);
}

std::vector<std::string> CoreExerciseServices::GetExerciseTypeNames()
{
    const ExerciseLibrary* library = m_core->GetExerciseLibrary();
    return library ? library->GetExerciseTypeNames() : std::vector<std::string>();
}

int32_t CoreExerciseServices::GetPresentationState()
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations ? presentations->GetState() : 0;
}

void CoreExerciseServices::StopPresentation(bool flag)
{
    if (PresentationManager* presentations = m_core->GetPresentationManager())
        presentations->StopPlaying(flag);
}

int32_t CoreExerciseServices::GetNarrationState()
{
    const NarrationPlayer* narration = m_core->GetNarrationPlayer();
    return narration ? narration->GetState() : 0;
}

void CoreExerciseServices::StopNarration()
{
    if (NarrationPlayer* narration = m_core->GetNarrationPlayer())
        narration->StopPlaying();
}

bool CoreExerciseServices::IsLoggedIn()
{
    const UserAuthenticator* user = m_core->GetUserAuthenticator();
    return user && user->IsLoggedIn();
}

std::string CoreExerciseServices::GetAdminID()
{
    const UserAuthenticator* user = m_core->GetUserAuthenticator();
    return user ? user->GetAdminID() : std::string();
}

std::string CoreExerciseServices::GetUserStorageID()
{
    const S3Handler* storage = m_core->GetS3Handler();
    return storage ? storage->GetUserStorageID() : std::string();
}

bool CoreExerciseServices::HasJoinedClass()
{
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    return concierge && concierge->GetHasJoinedClass();
}

std::string CoreExerciseServices::GetHardwareClassCode()
{
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    return concierge ? concierge->GetHardwareClassCode() : std::string();
}

void CoreExerciseServices::UploadFile(const std::filesystem::path& localPath,
                                      const std::string& key)
{
    if (S3Handler* storage = m_core->GetS3Handler())
        storage->AddUploadTask(localPath, key);
}

void CoreExerciseServices::QueueMainThreadJob(std::function<void()> job)
{
    std::weak_ptr<bool> alive = m_alive;
    TaskManager::GetInstance().AddMainThreadTask(
        [alive, job = std::move(job)]
        {
            // The services (and Core) may be gone when the frame runs the job.
            if (alive.lock())
                job();
        });
}
