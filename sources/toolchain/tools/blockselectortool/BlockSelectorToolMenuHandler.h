#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <memory>
#include <string>

class BlockSelector;
class BlockSelectorToolLogic;
class BlockSelectorToolServices;
class VoxelProject;

// The block selector's tablet menu ("BlockSelectorToolMenu.xml"): the model and the input
// channel of a run, the cell size ("veFindCellSize", kept within 1 to 200), the level of the
// block selection, select all and none, and the start of a run. A run asked for while the
// back end draws two views starts five seconds later, the HUD warning meanwhile; one such
// countdown at a time for both hands.
class VE_API BlockSelectorToolMenuHandler : public ToolMenuHandler
{
public:
    explicit BlockSelectorToolMenuHandler(Tool* tool);
    ~BlockSelectorToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    int GetModel() const { return m_mlModel; }
    int GetInferenceChannel() const { return m_inferenceChannel; }
    float GetCountdown() const { return m_inferenceCountdown; }
    bool IsSegmentationRunning() const { return m_segmentationRunning; }
    static bool IsInferencePending() { return s_inferencePending; }

    // "    <n>\nvoxels" (n the size truncated; singular at 1 and below).
    static std::string CellSizeText(float size);
    // The stored cell size within 1 to 200, 200 when it is not a number.
    static float ClampCellSize(float size);

    static constexpr const char* k_noProject = "Please open a project";
    static constexpr const char* k_countdown =
        "Inference will begin shortly, turning VR off.\nPlease remove the VR headset.";
    static constexpr const char* k_noSelection =
        "Please use block selector tool to select inference area.";
    static constexpr const char* k_noMetadata =
        "Unfortunately we don't have enough metadata to apply totalsegmentator to this project. "
        "Please recreate a Veltrin project from the original DICOM files, and then try "
        "totalSegmentator again on that project.";
    static constexpr const char* k_segmentationStarted =
        "We are creating masks for your data. This may take several minutes.";
    static constexpr const char* k_segmentationDone =
        "TotalSegmentator has created masks for your data!";
    static constexpr const char* k_cellFindingFailed =
        "Cell finding has failed; the project is as it was before the run.";
    static constexpr const char* k_notReopened =
        "The project is in no library and was not opened again; open its file to see the masks.";
    static constexpr const char* k_segmentationFailed =
        "TotalSegmentator has failed to create masks for your data. Please contact us for "
        "support.";
    static constexpr float k_countdownSeconds = 5.0f;

private:
    BlockSelectorToolServices* Services() const;
    BlockSelectorToolLogic* Logic() const;
    void ShowHud(const std::string& text, int milliseconds) const;
    void StoreCellSize(float size);
    void SetCellSizeControls(float size, bool slider);
    // The channel choice and the cell size; one channel without a project.
    void RefreshControls(const VoxelProject* project, GuiElement* root);
    void RefreshResolutionControls(VoxelProject& project, GuiElement* root);
    void RunInference();

    int m_mlModel = 0;
    int m_inferenceChannel = 0;
    float m_inferenceCountdown = 0.0f;
    bool m_segmentationRunning = false;
    bool m_countingDown = false;
    // Cleared by the destructor: a segmentation's completion finds the menu gone.
    std::shared_ptr<BlockSelectorToolMenuHandler*> m_alive;
    static bool s_inferencePending;
};
