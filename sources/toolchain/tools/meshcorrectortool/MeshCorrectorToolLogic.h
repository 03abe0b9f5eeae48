#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/tools/meshcorrectortool/MeshEditGeometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class MeshManager;
class MeshSet;
class SurfaceMesh;
class VoxelProject;
namespace Qe
{
class Texture;
}

// The modes of the mesh corrector, the value of its state.
enum MeshCorrectorState : int32_t
{
    SplitIdle = 0,
    SplitMeshChosen = 1,
    SplitDone = 2,
    TaskRunning = 3,
    MergeIdle = 4,
    MergeFirstChosen = 5,
    MergeDone = 6,
    DeleteIdle = 7,
    DeleteChosen = 8,
    BrushIdle = 9,
    BrushMeshChosen = 10,
};

// The mesh corrector's hand: on the hexagonal radial menu it splits a mesh of the current
// project along the controller's plane, merges two meshes, deletes one or brushes vertices
// away; every change is shown in the mesh set first and stored only after "Accept changes?"
// (or, brushing, "Save Changes"); "Reset" and the prompt's "No" go back. The cutting, joining
// and erasing run on the task pool; their results are taken up on the main thread.
class VE_API MeshCorrectorToolLogic : public ToolchainComponent
{
public:
    static int GetTypeIndex() { return TypeIndexOf<MeshCorrectorToolLogic>(); }
    explicit MeshCorrectorToolLogic(Tool* tool);
    ~MeshCorrectorToolLogic() override;

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsDisabled() override;

    void EnterSplitMode();
    void EnterMergeMode();
    void EnterDeleteMode();
    void EnterBrushMode();
    void Reset();
    void SaveChanges();
    void ResetTool();
    void Cancel();

    MeshCorrectorState GetState() const { return MeshCorrectorState(m_state.load()); }
    const std::vector<std::shared_ptr<SurfaceMesh>>& GetSelectedMeshes() const
    {
        return m_selectedMeshes;
    }
    std::shared_ptr<SurfaceMesh> GetPositiveHalf() const { return m_positiveHalf; }
    std::shared_ptr<SurfaceMesh> GetNegativeHalf() const { return m_negativeHalf; }
    bool IsPainting() const { return m_isPainting; }
    bool GetEraseMode() const { return m_eraseMode; }

    static constexpr const char* k_promptText =
        "Would you like to save the changes made to the mesh?";
    static constexpr const char* k_promptTitle = "Accept changes?";

private:
    struct Context
    {
        VoxelProject* project = nullptr;
        MeshManager* manager = nullptr;
        std::shared_ptr<MeshSet> set;
        explicit operator bool() const { return project && manager && set; }
    };
    Context Current() const;
    bool Pending(const Context& context) const;
    void SetState(MeshCorrectorState state) { m_state.store(int32_t(state)); }
    void SetButton(int button, const char* label, const std::shared_ptr<Qe::Texture>& icon,
                   void (MeshCorrectorToolLogic::*action)());
    // What a hexagonal button can show: its label, icon and action.
    enum CorrectorButton
    {
        SplitModeButton,
        MergeModeButton,
        DeleteModeButton,
        BrushModeButton,
        EraseModeButton, // the brush mode under its first label
        ResetButton,
        SaveChangesButton,
    };
    void ShowButtons(std::initializer_list<std::pair<int, CorrectorButton>> buttons);
    // The switch into the mode of that idle state, false when the buttons stay as they are: no
    // project, the store still writing, or a task running while waitsForTask. The mode's own
    // states and a running task stay; a shown result is dropped, a choice let go.
    bool EnterMode(MeshCorrectorState idle, bool waitsForTask);
    // A shown result given up: the new meshes out of the set and the choice let go, under the
    // idle state (a brush's paint reset when it is the brush's).
    void DropResult(const Context& context, MeshCorrectorState idle);
    // The choice let go (a brush's paint reset when the state left is the brush's), then idle.
    void LetGo(const Context& context, MeshCorrectorState idle);
    // The chosen meshes out of the set (new ones no longer counted as new) and out of the store.
    void RemoveSelected(MeshManager& manager, MeshSet& set);
    void ClearSelection(const Context& context);
    void DropNew(const Context& context);
    void ShowAcceptPrompt();
    void UpdateHover(const Context& context);
    void DrawPreview(const Context& context);
    void Pulse(const Qe::VR::IControllerPtr& controller) const;
    void HandleTriggerRelease(const Context& context);
    void StartSplit(const Context& context);
    void StartMerge(const Context& context);
    // Adds a mesh the tool made to the set as new (unsaved).
    void AddNewMesh(const Context& context, const std::shared_ptr<SurfaceMesh>& mesh);

    // What a worker body makes: the split's halves (positive, negative) or the merged mesh
    // (first); none, with the reason when one was refused, when nothing was made.
    struct TaskMeshes
    {
        std::shared_ptr<SurfaceMesh> first;
        std::shared_ptr<SurfaceMesh> second;
        std::string refused;
    };
    // The worker bodies, on copies of the meshes' arrays: the cut along the plane into the
    // two halves named after the source (none when the plane leaves a half without a
    // triangle), and the join of the two meshes under the merged name.
    static TaskMeshes RunSplitTask(const MeshArrays& source, const MeshCutPlane& plane,
                                   const std::string& sourceName, const glm::mat4& transform);
    static TaskMeshes RunMergeTask(const MeshArrays& first, const MeshArrays& second,
                                   const std::string& name);
    // The store's side of a kept split: the halves' materials copied from the source's, the
    // new meshes saved and the source's records deleted.
    static void RunSplitSaveTask(MeshManager& manager, const std::shared_ptr<MeshSet>& set,
                                 const std::string& sourceName, bool materials);
    // Runs work on the task pool and hands what it made to done on the main thread, unless this
    // tool has gone or been reset since; the manager counts the task as pending until then.
    using MeshTaskDone = std::function<void(MeshCorrectorToolLogic&, const TaskMeshes&)>;
    void RunMeshTask(MeshManager* manager, std::function<TaskMeshes()> work, MeshTaskDone done);

    std::vector<MeshCutPlane> m_cutPlanes;
    std::vector<std::shared_ptr<SurfaceMesh>> m_selectedMeshes;
    std::shared_ptr<SurfaceMesh> m_positiveHalf;
    std::shared_ptr<SurfaceMesh> m_negativeHalf;
    bool m_eraseMode = true;
    bool m_isPainting = false;
    int m_newMeshCount = 0;
    std::atomic<int32_t> m_state{SplitIdle};
    // Raised by ResetTool: results of tasks started before it are dropped.
    uint64_t m_generation = 0;
    // Cleared by the destructor: completions queued for later frames find the tool gone.
    std::shared_ptr<MeshCorrectorToolLogic*> m_alive;
    std::shared_ptr<Qe::Texture> m_splitIcon, m_mergeIcon, m_deleteIcon, m_eraseIcon, m_resetIcon,
        m_checkMarkIcon;
};
