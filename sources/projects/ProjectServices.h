#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/crosshair/CrosshairServices.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "projects/voxelproject/VoxelProject.h"

#include <string>

class AudioScene;
class AvatarManager;
class CardManager;
class CaptureManager;
class HUD;
class InputManager;
class KeyFrameManager;
class LabelTextureFactory;
class LearningModuleRecorderState;
class LearningModuleState;
class MenuStackServices;
class MultiplayerClient;
class NarrationPlayer;
class PresentationManager;
class PresentationLibrary;
class ObjectScene;
class RoomManager;
class ScreenSaver;
class SupplementalFileManager;
class Tablet;
class VolumeLibrary;
class VRModeServices;
class VoicePrompt;
namespace Qe
{
class Camera;
class EventManager;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the projects and their managers call of the application: the components Core
// makes and the open projects. Core implements it, so that the projects, which sit below
// Core, receive its services instead of including it; the members keep Core's names. It
// includes the services of the components a project hands its Core on to (the octree
// driver, the crosshair).
//
// The components that make or switch projects (the menu states, the card manager) take
// it too: all they need of Core is here.
class VE_API ProjectServices
#ifndef SWIG
    : public virtual OctreeDriverServices,
      public virtual CrosshairServices
#endif
{
public:
    // The open projects. SetProject deletes both open projects, then makes the given one
    // the main project; SetAttachedProject replaces (deletes) the attached one only.
    BaseProject* GetProject() const override = 0;
    VoxelProject* GetAttachedProject() const override = 0;
    VoxelProject* GetCurrentProject() const override = 0;
    virtual bool HasAttachedProject() const = 0;
    virtual void SetProject(BaseProject* project) = 0;
    virtual void SetAttachedProject(VoxelProject* project) = 0;
    virtual void CloseProjects() = 0;
    // Makes the main project current and binds the attached one to it again.
    virtual void ResetProjectSelection() const = 0;

    // Reads "fonts/fonts.xml" into the text engine.
    virtual void LoadFontStyles() = 0;
    // The engine runs its speech tools and offers the block selector.
    virtual bool GetTorchMode() const = 0;
    // The players and prompts the menus drive.
    virtual PresentationManager* GetPresentationManager() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    // The participants' avatars (the settings menu's mirror shows the own one); none here.
    virtual AvatarManager* GetAvatarManager() const { return nullptr; }
    virtual VoicePrompt* GetVoicePrompt() const = 0;
    virtual HUD* GetHUD() const = 0;

    GeometryRenderer* GetGeometryRenderer() const override = 0;
    Qe::VRWorldTransform* GetVRWorldTransform() const override = 0;
    MultiplayerClient* GetMultiplayerClient() const override = 0;
    NarrationPlayer* GetNarrationPlayer() const override = 0;
    MenuStackServices* GetMenuStateMachine() const override = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual InputManager* GetInputManager() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    virtual LearningModuleState* GetLearningModuleState() const = 0;
    virtual LearningModuleRecorderState* GetLearningModuleRecorderState() const = 0;
    virtual VRModeServices* GetVRSelector() const = 0;
    virtual Tablet* GetTablet() const = 0;
    virtual ScreenSaver* GetScreenSaver() const = 0;
    virtual bool GetIsScreenSaverOn() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual VolumeLibrary* GetVolumeLibrary() const = 0;
    virtual PresentationLibrary* GetPresentationLibrary() const = 0;
    virtual SupplementalFileManager* GetSupplementalFileManager() const = 0;
    virtual CardManager* GetCardManager() const = 0;
    // The desktop camera the volume is drawn with.
    virtual Qe::Camera* GetCamera() const = 0;
    // HUD::ShowText: a short message in front of the viewer.
    virtual void ShowText(const std::string& text, int durationMs) = 0;

protected:
    ~ProjectServices() = default;
};
