#include "toolchain/tools/cameratool/CameraToolLogic.h"

#include "aws/S3Handler.h"
#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "capture/saveimage/SaveImage.h"
#include "cloudxr/CloudXRConcierge.h"
#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "online/UserAuthenticator.h"
#include "projects/BaseProject.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardManager.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/cameratool/CameraToolServices.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <chrono>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <thread>

bool CameraToolLogic::s_picturePending = false;

namespace
{
constexpr float kFlashDistance = 1.5f * 0.35f;
constexpr float kFlashHalfDiagonal = 0.25f;
// The unit diagonal of a 16:9 rectangle.
const glm::vec2 kDiagonal(0.87157577f, 0.49026078f);
constexpr int kHighResNoteMs = 1500;

bool IsPressed(Qe::VR::IController& controller, int button)
{
    const std::vector<int32_t>& states = controller.GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed);
}
} // namespace

CameraToolLogic::CameraToolLogic(Tool* tool) : ToolchainComponent(tool) {}

CameraToolLogic::~CameraToolLogic() = default;

CameraToolServices* CameraToolLogic::Services() const
{
    return ToolServicesOf<CameraToolServices>(m_tool->GetHost());
}

std::string CameraToolLogic::PlainPictureName(const std::string& stamp)
{
    // A second picture within the same second would overwrite the first (its file may not be
    // written yet): it gets "_2", the next "_3", ...
    static std::string s_lastStamp;
    static int s_sameStamp = 0;
    s_sameStamp = stamp == s_lastStamp ? s_sameStamp + 1 : 1;
    s_lastStamp = stamp;
    return s_sameStamp == 1 ? stamp + ".png" : stamp + "_" + std::to_string(s_sameStamp) + ".png";
}

glm::ivec2 CameraToolLogic::PictureSize(int width)
{
    return {width, width * 9 / 16};
}

void CameraToolLogic::ReadParameters(const pugi::xml_node&)
{
    m_shutter = false;
    m_aiming = false;
    m_captureRequested = false;
    m_photoLoaded = false;
    m_promptDone = true;
    m_flashTimer = 0.0f;
    // Without a GL context (tools read without a window) the textures could not be made.
    if (OpenGL::Get().IsLoaded())
    {
        m_flashTexture = TextureManager::Instance().GetTexture("cameraFlash.pvr", true);
        m_tvIconTexture = TextureManager::Instance().GetTexture("tvIcon.pvr", true);
    }
    size_t k = 0;
    for (float z : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f})
                m_viewfinderCorners[k++] = glm::vec3(x, y, z);
    m_viewfinderInverseProjection =
        glm::inverse(glm::perspective(glm::radians(kFieldOfViewDegrees), kAspect, kNear, kFar));
    m_onSave = [this] { SavePhoto(); };
    m_onCancel = [this] { CancelPhoto(); };
    m_onShowOnTV = [this] { ShowPhotoOnTV(); };
}

void CameraToolLogic::DrawViewfinder(const glm::vec3& position, const glm::mat4& world)
{
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    if (!renderer)
        return;
    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("AccentSolid");
    const glm::ivec4 colour(accent * 255.0f);
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), position) * world;
    std::array<glm::vec3, 8> corners;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const glm::vec4 p = m_viewfinderInverseProjection * glm::vec4(m_viewfinderCorners[i], 1.0f);
        corners[i] = glm::vec3(place * glm::vec4(glm::vec3(p) / p.w, 1.0f));
    }
    // The near rectangle, then the edges towards the far corners.
    for (int i : {0, 1, 3, 2, 0})
        renderer->AddVertex(corners[size_t(i)], kVertexSize, colour);
    renderer->EmitLines();
    for (auto [a, b] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}})
    {
        renderer->AddVertex(corners[size_t(a)], kVertexSize, colour);
        renderer->AddVertex(corners[size_t(b)], kVertexSize, colour);
        renderer->EmitLines();
    }
}

void CameraToolLogic::DrawFlash(const glm::vec3& position, const glm::mat4& world)
{
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    if (!renderer)
        return;
    const glm::vec3 x(world[0]);
    const glm::vec3 y(world[1]);
    const glm::vec3 z(world[2]);
    const glm::vec3 c = position - kFlashDistance * z;
    const glm::ivec4 white(255);
    renderer->AddVertex(c + kFlashHalfDiagonal * (-kDiagonal.x * x - kDiagonal.y * y), kVertexSize,
                        white);
    renderer->AddVertex(c + kFlashHalfDiagonal * (kDiagonal.x * x - kDiagonal.y * y), kVertexSize,
                        white);
    renderer->AddVertex(c + kFlashHalfDiagonal * (-kDiagonal.x * x + kDiagonal.y * y), kVertexSize,
                        white);
    renderer->SetBillboardTexture(m_flashTexture, {16, 16}, {8, 8});
    renderer->EmitPlaneBillboards();
}

void CameraToolLogic::SetBoundingBoxes(bool draw) const
{
    CameraToolServices* services = Services();
    if (!services)
        return;
    VoxelProject* main = BaseProject::ToVoxelProject(services->GetProject());
    VoxelProject* attached = services->GetAttachedProject();
    for (VoxelProject* project : {main, attached == main ? nullptr : attached})
        if (project && project->GetROIManager())
            project->GetROIManager()->SetDrawBoundingBox(draw);
}

bool CameraToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    CameraToolServices* services = Services();
    // Any press discards a picture that waits for its decision.
    if (ConfirmationPrompt* prompt = services ? services->GetConfirmationPrompt() : nullptr)
        prompt->Reset();
    if (m_onCancel)
        m_onCancel();
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_shutter = false;
    m_aiming = true;
    m_photoLoaded = false;
    if (ConfigManager::GetBoolVariable("useHighDataQuality"))
        if (HUD* hud = services ? services->GetHUD() : nullptr)
            hud->ShowText("<b>High-Res Capture:</b>\nThis may take a while!", kHighResNoteMs);
    return true;
}

bool CameraToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    CameraToolServices* services = Services();
    ConfirmationPrompt* prompt = services ? services->GetConfirmationPrompt() : nullptr;
    if (button == Qe::VR::IController::Trigger)
    {
        if ((prompt && prompt->IsShowing()) || s_picturePending)
            return false;
        if (device)
            device->TriggerHaptic(kPulse, 0);
        m_shutter = true;
        m_aiming = false;
        m_captureRequested = true;
        m_promptDone = false;
        SetBoundingBoxes(false);
        return true;
    }
    if (button == Qe::VR::IController::Grip && prompt && prompt->IsShowing())
    {
        prompt->SetIsShowing(false);
        return true;
    }
    return false;
}

void CameraToolLogic::Update(float seconds)
{
    CameraToolServices* services = Services();
    if (!services)
        return;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    VRSelector* selector = services->GetVRSelector();
    // The desktop path sends no release event: the trigger's state ends the aiming.
    if (selector && selector->ShouldUseVirtualDisplay() && controller && m_aiming &&
        !IsPressed(*controller, Qe::VR::IController::Trigger))
    {
        controller->TriggerHaptic(kPulse, 0);
        m_shutter = true;
        m_aiming = false;
        m_captureRequested = true;
    }
    Qe::VRWorldTransform& transform = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 head = transform.GetTrackedWorldPosition();
    const glm::mat4 world = transform.GetMatrix();
    CaptureManager* capture = services->GetCaptureManager();
    if (m_aiming)
    {
        m_flashTimer = 0.0f;
        DrawViewfinder(head, world);
    }
    else if (m_captureRequested && !m_photoLoaded)
    {
        if (services->GetProject())
            if (CardManager* cards = services->GetCardManager())
                m_card = cards->CreateCard();
        const int width = ConfigManager::GetIntVariable("cameraHorizontalRes");
        if (capture && width > 0)
            capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
                PictureSize(width), false, [this](Raster) { m_photoLoaded = false; }));
        else
            VE_LOG_WARNING("Camera tool: no picture of width %d", width);
        m_captureRequested = false;
    }
    else if (m_shutter && !m_photoLoaded)
    {
        m_photoLoaded = true;
        m_photo = capture ? capture->GetLastRaster() : Raster();
        auto& gl = OpenGL::Get();
        const glm::ivec3 size = m_photo.GetSize();
        if (gl.IsLoaded() && m_photo.GetData() && size.x > 0 && size.y > 0)
        {
            m_photoTexture = Qe::Texture::Create();
            m_photoTexture->Bind(0);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE,
                          m_photo.GetData());
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            m_photoTexture->Unbind();
        }
        SetBoundingBoxes(true);
    }
    else if (m_shutter && !m_promptDone)
    {
        s_picturePending = true;
        const bool skip = ConfigManager::GetBoolVariable("cameraToolSkipConfirmation");
        ConfirmationPrompt* prompt = services->GetConfirmationPrompt();
        if (!skip && prompt && !prompt->IsShowing())
        {
            ShowSavePrompt();
            prompt->Show();
        }
        m_flashTimer += seconds;
        if (5.0f * seconds > m_flashTimer)
            DrawFlash(head, world);
        else if (skip)
        {
            m_onSave();
            if (prompt)
                prompt->SetIsShowing(false);
        }
    }
}

void CameraToolLogic::ShowSavePrompt()
{
    CameraToolServices* services = Services();
    ConfirmationPrompt* prompt = services ? services->GetConfirmationPrompt() : nullptr;
    if (!prompt)
        return;
    prompt->SetFirstButtonCallback(m_onShowOnTV);
    prompt->SetSecondButtonCallback(m_onCancel);
    prompt->SetThirdButtonCallback(m_onSave);
    prompt->SetButtonImage(m_tvIconTexture);
    prompt->SetMessage("Save the photo?", "");
    prompt->SetFirstButtonText("Show on TV");
    prompt->SetThirdButtonText("Save");
    prompt->SetSecondButtonText("Cancel");
    // The prompt's picture is the photo.
    prompt->SetIcon(m_photoTexture);
}

std::vector<CameraToolLogic::Upload> CameraToolLogic::UploadsFor(const std::string& path,
                                                                 const std::string& storageId,
                                                                 const std::string& adminId,
                                                                 const std::string& classCode,
                                                                 bool toUser, bool toClass)
{
    // A project's folder and the file name become one file name; the card manager joins them
    // with the platform's separator, older cards with a backslash.
    std::string name = path;
    if (const size_t slash = name.find_first_of("\\/"); slash != std::string::npos)
        name[slash] = '_';
    std::vector<Upload> uploads;
    if (toClass)
        uploads.push_back({path, classCode + "/" + storageId + "/" + name});
    if (toUser)
        uploads.push_back({path, (adminId.empty() ? "" : adminId + "/") + storageId + "/" + name});
    return uploads;
}

void CameraToolLogic::SavePhoto()
{
    m_photoLoaded = false;
    s_picturePending = false;
    m_promptDone = true;
    CameraToolServices* services = Services();
    if (!services)
        return;
    std::string path;
    CardManager* cards = services->GetCardManager();
    if (services->GetCurrentProject() && cards)
        path = cards->SaveCard(m_card, m_photo);
    else
    {
        path = PlainPictureName(Qe::FileSystem::GenDateTimeSecStr());
        WritePngFile(m_photo, path, Qe::Location::UserPictures);
    }
    m_lastSavedPath = path;
    if (MenuStateMachine* menus = services->GetMenuStateMachine())
        menus->ShowPrompt(
            "Saved to " +
                Qe::FileSystem::GetAbsolutePath(path, Qe::Location::UserPictures).string(),
            kSavedSeconds);

    UserAuthenticator* user = services->GetUserAuthenticator();
    VRSelector* selector = services->GetVRSelector();
    CloudXRConcierge* concierge = services->GetCloudXRConcierge();
    const bool loggedIn = user && user->IsLoggedIn();
    const bool toUser = loggedIn && selector && selector->GetAutoBindSteamVR();
    const bool toClass = loggedIn && concierge && concierge->GetHasJoinedClass();
    S3Handler* s3 = services->GetS3Handler();
    if ((!toUser && !toClass) || !s3)
        return;
    const std::vector<Upload> uploads =
        UploadsFor(path, s3->GetUserStorageID(), toUser ? user->GetAdminID() : std::string(),
                   concierge ? concierge->GetHardwareClassCode() : std::string(), toUser, toClass);
    // The worker only waits for the picture to be written; the uploads are queued on the main
    // thread, where the services live.
    ToolchainHost* host = m_tool->GetHost();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [path, uploads, host](TaskManager::Task::Completion& completion)
        {
            int polls = 0;
            while (!Qe::FileSystem::IsNonEmptyFile(path, Qe::Location::UserPictures))
            {
                if (++polls > kUploadWaitPolls)
                {
                    VE_LOG_WARNING("Camera tool: %s was not written; not uploaded", path.c_str());
                    completion = {};
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            completion = [uploads, host]
            {
                auto* later = ToolServicesOf<CameraToolServices>(host);
                S3Handler* handler = later ? later->GetS3Handler() : nullptr;
                if (!handler)
                    return;
                for (const Upload& upload : uploads)
                    handler->AddUploadTask(
                        Qe::FileSystem::GetAbsolutePath(upload.path, Qe::Location::UserPictures),
                        upload.key);
            };
        }));
}

void CameraToolLogic::CancelPhoto()
{
    s_picturePending = false;
    m_promptDone = true;
    m_photoLoaded = false;
}

void CameraToolLogic::ShowPhotoOnTV()
{
    CameraToolServices* services = Services();
    if (!services)
        return;
    if (RoomManager* room = services->GetRoom())
        room->DisplayRaster(m_photo, false);
    const std::vector<uint8_t> png = Raster2PNG(m_photo);
    if (png.empty())
        return;
    if (MultiplayerClient* client = services->GetMultiplayerClient())
        client->UpdateSupplementalImage(
            "TVImage.png",
            Qe::FileHandle(std::make_unique<Qe::MemoryFile>(png.data(), png.size()), {}));
}
