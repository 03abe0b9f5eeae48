#include "core/detail/CorePresentationServices.h"

#include "aws/S3Handler.h"
#include "cloudxr/CloudXRConcierge.h"
#include "core/Core.h"
#include "core/detail/CoreNarrationServices.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "narration/NarrationPlayer.h"
#include "online/UserAuthenticator.h"
#include "presentations/previews/Preview.h"
#include "studio/CardManager.h"
#include "studio/ImageRender.h"
#include "studio/Podium.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

NarrationPlayer* CorePresentationServices::GetNarrationPlayer() const
{
    return m_core->GetNarrationPlayer();
}

std::vector<std::filesystem::path> CorePresentationServices::GetActiveSlides() const
{
    const SupplementalLibrary* library = m_core->GetSupplementalLibrary();
    return library ? library->GetActiveFilesList() : std::vector<std::filesystem::path>();
}

int CorePresentationServices::GetSlideIndex() const
{
    const SupplementalFileManager* files = m_core->GetSupplementalFileManager();
    return files ? files->GetSlideIndex() : 0;
}

void CorePresentationServices::SetSlideIndex(int index, bool forward)
{
    if (SupplementalFileManager* files = m_core->GetSupplementalFileManager())
        files->SetSlideIndex(index, forward);
}

ImageRender* CorePresentationServices::GetImageRender() const
{
    return m_core->GetImageRender();
}

std::string CorePresentationServices::GetCardPicture(const std::filesystem::path& path) const
{
    return CardManager::GetSupplementalCard(path).m_imageDataFull;
}

void CorePresentationServices::AddToScene(const std::shared_ptr<InteractiveObject>& object)
{
    if (ObjectScene* scene = m_core->GetObjectScene(); scene && object)
        scene->AddObject(object, "Default");
}

void CorePresentationServices::RemoveFromScene(const std::shared_ptr<InteractiveObject>& object)
{
    if (ObjectScene* scene = m_core->GetObjectScene(); scene && object)
        scene->RemoveObject(object, "Default");
}

PresentationManager* CorePresentationServices::GetPresentationManager() const
{
    return m_core->GetPresentationManager();
}

PresentationLibrary* CorePresentationServices::GetPresentationLibrary() const
{
    return m_core->GetPresentationLibrary();
}

NarrationLibrary* CorePresentationServices::GetNarrationLibrary() const
{
    return m_core->GetNarrationLibrary();
}

int32_t CorePresentationServices::GetBuildNumber() const
{
    return m_core->GetBuildNumber();
}

bool CorePresentationServices::IsLearningModuleRunning() const
{
    return m_narration->IsLearningModuleRunning();
}

void CorePresentationServices::StopLearningModule()
{
    m_narration->StopLearningModule();
}

void CorePresentationServices::RunPresentationLearningModule(const LearningModule& module)
{
    if (LearningModuleState* modules = m_core->GetLearningModuleState())
        modules->RunPresentationLearningModule(module);
}

void CorePresentationServices::GoToNextExercise()
{
    if (LearningModuleState* modules = m_core->GetLearningModuleState())
        modules->GoToNextExercise();
}

void CorePresentationServices::GoToPreviousExercise(bool fromStart)
{
    if (LearningModuleState* modules = m_core->GetLearningModuleState())
        modules->GoToPreviousExercise(fromStart);
}

void CorePresentationServices::ShowViewerPodium()
{
    if (Podium* podium = m_core->GetPodium())
        podium->SetMode(0);
    if (Preview* preview = m_core->GetPreview())
        preview->SetNeedsRefresh(true);
}

void CorePresentationServices::ReloadViewerPodium()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ReloadViewerPodium();
}

void CorePresentationServices::ShowNotification(const std::string& text, int durationMs)
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowNotification(text, durationMs);
}

void CorePresentationServices::ShowHudText(const std::string& text, int durationMs)
{
    m_core->ShowText(text, durationMs);
}

void CorePresentationServices::ShowEndPrompt(const std::string& text, const std::string& title)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ShowPrompt(
            text, title, "", "Ok", "", nullptr, [] {}, nullptr);
}

bool CorePresentationServices::ReportsPresentationStatus() const
{
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    const VRSelector* selector = m_core->GetVRSelector();
    return (concierge && concierge->GetReportToDashboard()) ||
           (selector && selector->GetAutoBindSteamVR());
}

int CorePresentationServices::GetLastPresentationStatus() const
{
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    return concierge ? concierge->GetLastPresentationStatus() : 0;
}

void CorePresentationServices::SetLastPresentationStatus(int status)
{
    if (CloudXRConcierge* concierge = m_core->GetCloudXRConcierge())
        concierge->SetLastPresentationStatus(status);
}

void CorePresentationServices::ResetSupplementalSlides()
{
    if (SupplementalFileManager* files = m_core->GetSupplementalFileManager())
        files->SetSlideIndex(-1, true);
}

void CorePresentationServices::SetSupplementalDisplayImage(const std::string& path)
{
    m_narration->SetSupplementalDisplayImage(path);
}

void CorePresentationServices::ResetVirtualDisplay()
{
    if (VirtualDisplay* display = m_core->GetVirtualDisplay())
        display->ResetPosition(true, false);
}

void CorePresentationServices::ClearSubtitles()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->ClearSubtitles();
}

bool CorePresentationServices::IsKeyFrameCapturing() const
{
    return m_narration->IsKeyFrameCapturing();
}

void CorePresentationServices::EndVideoCapture()
{
    m_narration->EndVideoCapture();
}

bool CorePresentationServices::StartVideoCapture(const std::string& path, int width, int height)
{
    return m_narration->StartVideoCapture(path, width, height);
}

bool CorePresentationServices::HasCurrentProject() const
{
    return m_core->GetCurrentProject() != nullptr;
}

void CorePresentationServices::CloseProjectsToDefaultMenu()
{
    m_core->CloseProjects();
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
    {
        menus->Reset();
        menus->PushState<DefaultMenuState>();
    }
}

std::string CorePresentationServices::GetBoundProjectName() const
{
    return m_narration->GetBoundProjectName();
}

std::string CorePresentationServices::GetAttachedProjectName() const
{
    return m_narration->GetAttachedProjectName();
}

bool CorePresentationServices::HasProjectWithHash(const std::string& hash) const
{
    const VolumeLibrary* library = m_core->GetVolumeLibrary();
    return library && !library->GetProjectByHash(hash).name.empty();
}

void CorePresentationServices::UploadQuizResults(const std::string& absolutePath,
                                                 const std::string& fileName)
{
    const UserAuthenticator* user = m_core->GetUserAuthenticator();
    S3Handler* storage = m_core->GetS3Handler();
    if (!user || !storage || !user->IsLoggedIn())
        return;
    const std::string storageId = storage->GetUserStorageID();
    const VRSelector* selector = m_core->GetVRSelector();
    if (selector && selector->GetAutoBindSteamVR())
    {
        const std::string admin = user->GetAdminID();
        storage->AddUploadTask(absolutePath, (admin.empty() ? std::string() : admin + "/") +
                                                 storageId + "/" + fileName);
    }
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    if (concierge && concierge->GetHasJoinedClass())
        storage->AddUploadTask(absolutePath, concierge->GetHardwareClassCode() + "/" + storageId +
                                                 "/" + fileName);
}

bool CorePresentationServices::TranscribeFile(const std::string& inputPath,
                                              const std::string& outputPath)
{
    WhisperRunner* runner = m_core->GetWhisperRunner();
    return runner && runner->TranscribeFile(inputPath, outputPath);
}
