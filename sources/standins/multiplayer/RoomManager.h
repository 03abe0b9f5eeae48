#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <string>

class Core;
class ITransformation;
class SceneNode;

// Stand-in: the VR room, its TV, text panel and progress bar. No room is loaded.
class RoomManager
{
public:
    RoomManager() = default;
    void Init(Core* /*core*/) {}
    void Update() {}
    // Null: no room is loaded.
    SceneNode* GetNode() const { return nullptr; }
    SceneNode* GetNode(const std::string& /*name*/) const { return nullptr; }
    void RenderNodes() {}
    bool GetRoomVisibilityState() const { return false; }
    void SetRoomVisibleState(bool /*visible*/) {}
    void HideWindows(bool /*hide*/) {}
    void KeepFloorAndTV(bool /*keep*/) {}
    void SetHighlightedChair(int /*chair*/) {}
    void DisplayRaster(const Raster& /*raster*/, bool /*flag*/) {}
    void DisplaySlideRaster(const Raster& /*raster*/) {}
    void DisplayOffscreenCapture() {}
    void MoveTransformToFrontOfChair(ITransformation* /*transformation*/) {}
    void PushTextline(const char* /*format*/, ...) {}
    void OpenProgressBar(const std::string& /*title*/) {}
    void UpdateProgressBar(float /*fraction*/) {}
    void CloseProgressBar() {}
    bool IsProgressBarOpen() const { return false; }
    int GetTableMode() const { return 0; }
};
