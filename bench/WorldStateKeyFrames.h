#pragma once
// Header-only: key frames over a live world state alone, for the benchmarks of the key-frame
// manager and of what shows it; everything else a movie touches answers null.
#include "keyframes/KeyFrameManager.h"
#include "keyframes/KeyFrameServices.h"
#include "statesync/WorldState.h"

#include <memory>

class WorldStateKeyFrames : public KeyFrameServices
{
public:
    WorldStateKeyFrames()
    {
        world.Reset();
        manager = std::make_unique<KeyFrameManager>(this);
    }
    Qe::Camera* GetCamera() const override { return nullptr; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return nullptr; }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    GeometryRenderer* GetGeometryRenderer() const override { return nullptr; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return nullptr; }
    VRModeServices* GetVRSelector() const override { return nullptr; }
    bool GetIsScreenSaverOn() const override { return false; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    DroneCamera* GetDroneCamera() const override { return nullptr; }
    KeyFrameManager* GetKeyFrameManager() const override { return manager.get(); }
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    void CloseMenusForCapture() override {}
    ObjectScene* GetObjectScene() const override { return nullptr; }
    KeyFrameProject* GetProject() const override { return nullptr; }
    KeyFrameProject* GetAttachedProject() const override { return nullptr; }
    KeyFrameProject* GetCurrentProject() const override { return nullptr; }

    mutable StateSync::WorldState world;
    std::unique_ptr<KeyFrameManager> manager;
};
