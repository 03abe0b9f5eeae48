#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
class CaptureManager;
class CardManager;
class CloudXRConcierge;
class ConfirmationPrompt;
class HUD;
class MenuStateMachine;
class MultiplayerClient;
class RoomManager;
class S3Handler;
class UserAuthenticator;
class VoxelProject;
class VRSelector;

// What the camera tool needs of the application: the projects (a view card when one is bound,
// saved as a card when one is current; the region boxes are hidden in the picture), the
// capture service that renders the picture, the card manager, the save prompt and the menus'
// timed prompt, the HUD, the room's TV and the session client (the picture shown and shared),
// the VR selector (the desktop path, the user's binding) and the online services of the upload.
// The application's services object implements it under these names.
class CameraToolServices : public virtual ToolModuleServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual CardManager* GetCardManager() const = 0;
    virtual ConfirmationPrompt* GetConfirmationPrompt() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual VRSelector* GetVRSelector() const = 0;
    virtual UserAuthenticator* GetUserAuthenticator() const = 0;
    virtual S3Handler* GetS3Handler() const = 0;
    virtual CloudXRConcierge* GetCloudXRConcierge() const = 0;
};
