#pragma once
#include "toolchain/ToolModuleServices.h"

#include <cstdint>

class HUD;
class MaskOctreeRasterExtractor;
class MenuStateMachine;
class VoxelProject;
class VolumeLibrary;

// What the block selector tool needs of the application: the current project (whose block
// selector it paints and whose blocks a run reads), the HUD for its messages, the menus (the
// events a finished run raises) and the library (the name a project is opened by again) and the VR
// back end's switch (a run turns the headset off first). The cell finder on the selected blocks is
// the application's: it reports whether it wrote the cells into the project's mask. The
// application's services object implements it under these names.
class BlockSelectorToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    // The projects' library: the main menu opens a project by its entry's name.
    virtual VolumeLibrary* GetVolumeLibrary() const = 0;
    // The exporter of a project's channels as TIFF files (the organ segmentation's input).
    virtual MaskOctreeRasterExtractor* GetMaskOctreeExtractor() const = 0;
    // The VR selector's current back end (0 the monitor).
    virtual int32_t GetVRSelectorState() const = 0;
    // Asks the VR selector for back end `state` (0 the monitor); false when it refused.
    virtual bool TrySetVRBackEnd(int32_t state) = 0;
    // Finds cells in `channel` of the project's selected blocks and writes them as mask
    // labels; false with a logged reason when it could not.
    virtual bool RunCellFinding(VoxelProject& project, int32_t channel) = 0;
};
