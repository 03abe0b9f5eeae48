#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <glm/glm.hpp>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BaseProject;
class GeometryRenderer;
class RadialMenuComponent;
class SWCManager;
class SWCToolMenuHandler;
class SWCToolScene;
class VoxelProject;

// The tool's states.
enum SWCToolMode : int32_t
{
    SWCPlace = 0,    // nothing under the tip: the trigger starts a segment
    SWCSelect = 1,   // a node under the tip: a click continues from it, a hold moves it
    SWCDelete = 2,   // grip held: the held trigger deletes nodes under the tip
    SWCExtend = 3,   // a segment is open: clicks add or link nodes
    SWCMove = 4,     // the node under the tip follows it while the trigger is held
    SWCHidden = 5,   // the skeleton is hidden
    SWCEditType = 6, // the held trigger retypes nodes under the tip
    SWCSholl = 7,    // the Sholl origin and radius are picked
    SWCLink = 8,     // assisted: choose where a trace on the helper graph starts
    SWCTrace = 9,    // assisted: a trace runs
};

// The skeleton tracing tool's logic: turns the trigger, grip and touch into edits of the
// current project's skeleton (SWCManager): nodes placed at the tip (or where snapping puts
// them), chained into segments and linked to existing nodes, moved, deleted and retyped;
// the skeleton hidden and shown; the Sholl origin and radius; the volume cut by the hand's
// plane. Snapping renders a patch of the volume in front of the controller every frame and
// places new nodes on its brightest structure (SnapEstimate). Assisted tracing builds a
// helper graph from the project's counting points on the task pool and hops between its
// nodes, previewing shortest paths on pool threads and committing them on release.
//
// Positions handed to the skeleton are project coordinates; radii are world radii divided
// by the project's scale and by the skeleton's uniform scale. Radial buttons follow the mode.
// Main thread, except the helper-graph build and the path previews, which touch only the
// skeleton manager (which serialises its own work) and atomic flags; destroying the logic
// waits for both.
class VE_API SWCToolLogic : public ToolchainComponent
{
public:
    // Seconds of a held trigger that end a segment or start moving a node.
    static constexpr float kHoldSeconds = 1.0f;
    // How close (room units) the tip must come to a node's surface to hover it.
    static constexpr float kHoverReach = 0.01f;
    static constexpr float kRadiusPerStep = 0.003f;

    explicit SWCToolLogic(Tool* tool);
    ~SWCToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<SWCToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // Lays out the radial buttons of the mode and takes it; dropped while the helper graph
    // is being built.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    int32_t GetPreviousMode() const { return m_previousMode; }
    // The first type of "swcTypes" until one is chosen; read at the first use, so that a
    // host reading the tool document without settings reads none.
    int32_t GetNodeType() const;
    void SetNodeType(int32_t type)
    {
        m_nodeType = type;
        m_nodeTypeKnown = true;
    }
    bool IsComputingHelperGraph() const { return m_build && m_build->computing.load(); }
    // Forgets the helper graph and returns to Place.
    void ResetAssisted();
    // Builds the helper graph from the current project's counting points, once until the
    // next ResetAssisted.
    void StartHelperGraph();

    int64_t GetCurrentNode() const { return m_currentNode; }
    int64_t GetHoveredNode() const { return m_hoveredNode; }
    float GetNodeRadius() const { return m_nodeRadius; }
    glm::vec3 GetSnappedPoint() const { return m_snappedPoint; }
    const std::vector<int64_t>& GetPath() const { return m_path; }
    bool IsPathNotFound() const { return m_pathNotFound->load(); }
    bool IsAssistedActive() const { return m_assistedActive; }
    // The last snapping patch as read back (512 x 512 bytes, rows padded to 4), empty
    // before the first.
    static const std::vector<uint8_t>& GetPatchImage();
    Qe::FBO& GetPatchTarget() { return m_patchFrameBuffer; }

    // The radial actions.
    void ToggleLinkingMode();
    void FinishCurrentSegment();
    void ToggleTraces();
    void ToggleGraph();
    void ToggleDirectLinking();
    void DeleteCurrentTrace();
    void AcceptCurrentTrace();
    void UndoTraceStep();

    // Waits for every running path preview (tests, and the destructor).
    void WaitForPathPreviews();

private:
    // What a helper-graph build shares with its pool task and completion: the component
    // may go before them, and the token tells them so.
    struct HelperGraphBuild
    {
        std::mutex mutex;
        std::atomic<bool> computing{false};
        std::atomic<bool> cancelled{false};
        std::atomic<uint64_t> connections{0};
    };

    VoxelProject* CurrentProject() const;
    SWCManager* Skeleton() const;
    SWCToolScene* ToolScene() const;
    SWCToolMenuHandler* Menu() const;
    RadialMenuComponent* Radial() const;
    Qe::VR::IControllerPtr Controller() const;
    bool Primary() const;
    int32_t SnapChannel() const;
    bool RadiusLocked() const;
    float ProjectScale() const;
    float SkeletonScale() const;
    glm::vec3 ToWorld(const glm::vec3& projectPosition) const;
    // The node id exists in the skeleton (or, assisted, among the helper nodes).
    bool NodeExists(int64_t id, bool skeleton) const;
    bool IsTracing() const { return m_mode == SWCLink || m_mode == SWCTrace; }

    void SetButton(int slot, const Qe::TexturePtr& icon, void (SWCToolLogic::*action)(),
                   const char* label);
    void ClearButton(int slot);
    void HoverPick();
    void Draw();
    void DrawSphere(const glm::vec3& world, float size, const glm::ivec4& color);
    void DrawPlacePreview(const glm::ivec4& lineColor);
    void Snap();
    void ShollRadius();
    void DrawLabel(GeometryRenderer* renderer, const std::string& text, const glm::vec3& position,
                   int dpi);
    void CutSkeleton();
    void AdoptRadius();
    void TracePreview();
    void TraceRelease();
    void HelperGraphMessages();

    int64_t m_currentNode = -1;
    int64_t m_hoveredNode = -1;
    float m_nodeRadius = 0.01f;
    std::vector<int64_t> m_path;
    int32_t m_mode = SWCPlace;
    int32_t m_previousMode = SWCPlace;
    glm::vec3 m_snappedPoint{0.0f};
    bool m_triggerHeld = false;
    float m_triggerHoldTime = 0.0f;
    bool m_touchpadTouched = false;
    bool m_helperGraphStarted = false;
    int64_t m_lastHoveredNode = -1;
    int64_t m_traceStartNode = -1;
    Qe::FBO m_patchFrameBuffer;
    mutable int32_t m_nodeType = 0;
    mutable bool m_nodeTypeKnown = false;
    Qe::TexturePtr m_showIcon, m_hideIcon, m_nextIcon, m_checkIcon, m_xIcon, m_spinIcon,
        m_blankIcon, m_arrowIcon, m_arrowXIcon;
    // Written by the path previews.
    std::shared_ptr<std::atomic<bool>> m_pathNotFound;
    bool m_assistedActive = false;
    // Guards mode changes (its mutex) and is shared with the helper-graph build.
    std::shared_ptr<HelperGraphBuild> m_build;
    std::list<std::future<void>> m_pathTasks;
};
