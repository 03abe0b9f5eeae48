#pragma once
#include "common/VeApi.h"
#include "projectfileio/Project.h"
#include "projects/BaseProject.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AutoCounter;
class BlockSelector;
class VoxelBlockSelectorHost;
class Crosshair;
class DataSliceRenderer;
class DenseVoxelRenderer;
class LiveProjectBuilder;
class MeshSet;
class OctreeDriver;
class RenderSchemes;
class TaskManager;
class VoxelTexture3D;
// The bindings leave the multivariate views out (their classes are not bound).
#ifndef SWIG
namespace MVD
{
enum DataSource : int;
class Visualization;
struct VisualizationPoint;
} // namespace MVD
#endif
namespace Qe
{
class Texture;
}

// An octree volume project as the room shows it: the container handle, the octree
// driver that streams and draws it, its render schemes and GPU renderers, the
// multivariate views, the time axis (frames, playback at a rate from a fixed table),
// the four channel colours and the three shader presets, cut planes and the slab, and
// a worker pool of its own whose main-thread tasks run one per Update.
//
// Built, Init, OpenProjectFile, then Update and OnNonUIRender once per frame, all on the
// thread that owns the GL context. The components below the projects reach it through the
// interfaces BaseProject implements, whose volume members it overrides.
class VE_API VoxelProject : public BaseProject
{
public:
    // The ten channel colours (names from GetColorNameStr).
    enum Colors
    {
        Red = 0,
        Orange = 1,
        Yellow = 2,
        Green = 3,
        LightBlue = 4,
        Blue = 5,
        Violet = 6,
        White = 7,
        Grey = 8,
        Black = 9,
    };
    // Which channels the volume menu's per-channel sliders edit: all together, or one.
    enum ChannelControlState
    {
        ChannelControlState_Default = 0,
        ChannelControlState_Channel1 = 1,
        ChannelControlState_Channel2 = 2,
        ChannelControlState_Channel3 = 3,
        ChannelControlState_Channel4 = 4,
    };

    static constexpr int k_defaultFrameHzIndex = 5;

    VoxelProject(ProjectServices* core, bool attached = false);
    ~VoxelProject() override { Release(); }
    VoxelProject(const VoxelProject&) = delete;
    VoxelProject& operator=(const VoxelProject&) = delete;

    Type GetType() const override { return Type_Voxel; }
    void OnNonUIRender(int target, bool multisampled, Qe::Camera* camera) override
    {
        RenderProject(target, multisampled, camera);
    }
    void Update(float seconds) override { UpdateProject(seconds); }
    void SetCutPlaneObject(const glm::vec4& plane, bool share = false) override
    {
        PlaceCutPlane(plane, share);
    }
    void SetSlab(const glm::vec4& first, const glm::vec4& second, bool share = false) override
    {
        PlaceSlab(first, second, share);
    }
    void ResetCutPlaneObject() override { ResetCutPlanes(); }
    void NextCutplaneObject() override { StepCutPlane(true); }
    void PreviousCutplaneObject() override { StepCutPlane(false); }
    void ReinjectDB() override { ReloadRecords(); }
    std::string GetProjectUnit() const override { return m_projectUnit; }
    void ShareProjectSettings() override { PublishProjectSettings(); }
    std::vector<glm::vec4> GetSkeletonCutPlanes() const override { return CutPlanesInUse(); }
    // Creates the coordinate frame, the renderers, the render schemes and the crosshair
    // and binds keys 28 (foveation) and 48 (current project).
    virtual void Init() { Initialise(); }
    // Binds the object to the container at path (nothing is reported to the caller).
    // secondary: opened as the attached volume; share: reset the placement and publish.
    virtual void OpenProjectFile(const char* path, bool secondary, bool share = true)
    {
        Open(path, secondary, share);
    }
    // Histogram and colocalisation passes for the tablet's pages.
    void CreateHistogram() override { RequestHistogram(); }
    void CalculateColoc() override { RequestColoc(); }
    // Surface extraction of the current project on the mesh manager's pool (GL thread):
    // one mesh per visible mask label, or per distinct intensity of the volume. The
    // intensity form first asks the octree driver for the list, which calls it again.
    void CreateMesh();
    void CreateMeshByIntensity() override { StartMeshByIntensity(); }
    // The driver calls these when its count of every mask's volume ends and when the
    // histogram of one mask ends.
    void CreateStackForMaskMVD() override { StartMaskStatistics(); }
    void UpdateMaskMVD(uint16_t maskId, const std::vector<glm::vec4>& histogram) override
    {
        AddMaskStatistics(maskId, histogram);
    }
    void AllowMaskDilation(bool allow);
    // false calls a requested dilation off; true requests one over the threshold window of
    // the ROI manager's dilation channel, unless the renderer may not dilate or already
    // has a request.
    void DilateMasks(bool dilate);
    VoxelProject* ToVoxelProject() override { return this; }

    ProjectIO::Project GetProjectFile() const { return m_project; }
    OctreeDriver* GetOctree() const override { return m_octree.get(); }
    RenderSchemes* GetRenderSchemes() const override { return m_renderSchemes.get(); }
    std::weak_ptr<DenseVoxelRenderer> GetDVR() const { return m_dvr; }
    std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const override
    {
        return m_dataSliceRenderer;
    }
    std::shared_ptr<BlockSelector> GetBlockSelector() const { return m_blockSelector; }
    std::shared_ptr<Crosshair> GetCrosshair() const { return m_crosshair; }
    std::shared_ptr<LiveProjectBuilder> GetLiveProjectBuilder() const
    {
        return m_liveProjectBuilder;
    }
    std::shared_ptr<MeshSet> GetMeshSetPtr() const { return m_meshSet; }
    std::map<MVD::DataSource, std::shared_ptr<MVD::Visualization>>& GetMultivariateDataMap()
    {
        return m_multivariateData;
    }
    MVD::DataSource GetCurrentMultivariateDataSource() const;
    std::filesystem::path GetPathToProjectFile() const { return m_projectPath; }
    std::string GetCitation() const { return m_citation; }
    std::string GetCurrentExperiment() const { return m_currentExperiment; }
    int GetChannelCount() const;
    int GetFrameCount() const override;
    glm::vec3 GetStackSize() const;
    float GetCurrentFrameTime() const { return 0.0f; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }

    // Time axis.
    int GetCurrentFrameId() const { return m_currentFrameId; }
    int GetAltFrameId() const { return m_altFrameId; }
    void SetAltFrameId(int id) { m_altFrameId = id; }
    int GetFrameHzIndex() const { return m_frameHzIndex; }
    // The number of rates (one past the last index).
    int GetFrameHzIndexEnd() const { return int(m_frameHz.size()); }
    float GetFrameHzValue() const override { return m_frameHz[size_t(m_frameHzIndex)]; }
    bool GetPlayState() const { return m_playing; }
    bool IsPlaying() const { return m_playing; }
    bool IsLooping() const { return m_looping; }
    bool IsBusy() const { return m_frameLoadState != 2; }
    int GetFrameLoadState() const { return m_frameLoadState; }
    bool IsMovieStalling() const { return m_movieStalling; }
    bool AreMovieControlsDirty() const { return m_movieControlsDirty; }
    void SetAreMovieControlsDirty(bool dirty) { m_movieControlsDirty = dirty; }
    void LoadFirstFrame();
    // Ignored for a negative frame, the current one or one past the last.
    void LoadFrame(int frame, bool share = true) override;
    void LoadNextFrame();
    void LoadPreviousFrame();
    void SetPlayState(bool playing, bool share = true);
    void ToggleLoop() { m_looping = !m_looping; }
    // (index + 9) modulo 9: one below 0 is the last rate.
    void SetFrameHzIndex(int index, bool share = true);
    void ResetFrameHz();
    void UpdateKeyFrameTime();
    void MakeLiveProject();

    // Channel colours and shader presets.
    static std::string GetColorNameStr(int id);
    static Colors GetColorTypeFromStr(const std::string& name);
    glm::vec3 GetColorForChannel(int channel) const { return glm::vec3(m_colorMatrix[channel]); }
    int GetColorIdForChannel(int channel) const { return m_colorIds[size_t(channel)]; }
    glm::mat4 GetColorMatrix() const { return m_colorMatrix; }
    bool GetColorChannelSwitch(int channel) const { return m_channelSwitches[size_t(channel)]; }
    void SetColorIdForChannel(int channel, int id);
    void ToggleColorChannelSwitch(unsigned channel);
    void SetColorBlindMode();
    void LoadMaskColorMap(int maskSet = 1);
    std::shared_ptr<Qe::Texture> GetMaskColorMap() const { return m_maskColorMap; }
    int GetShaderPreset() const { return m_shaderPreset; }
    bool HasShaderPreset(int preset) const;
    void SetShaderPreset(int preset);
    void SaveShaderSettings();

    // Sharing and saving.
    void ReceiveSharedProjectSettings();
    void SaveSettings();
    void SaveCutPlanes();
    void SaveCutPlanesColorList();
    void SaveAnnotationMVDAxisIndex();

    // Cut planes, current project, analysis requests.
    int GetPlaneCount() const;
    std::vector<glm::vec4> GetPlaneList() const;
    // The first GetPlaneCount planes of the list.
    std::vector<glm::vec4> CutPlanesInUse() const;
    bool IsSlab() const { return m_slab; }
    bool HasOnScreenCutPlaneConfig() const { return m_onScreenCutPlaneConfig; }
    void SetHasOnScreenCutPlaneConfig(bool has) { m_onScreenCutPlaneConfig = has; }
    ChannelControlState GetChannelControlState() const { return m_channelControlState; }
    void SetChannelControlState(ChannelControlState state) { m_channelControlState = state; }
    bool GetIsAdjustingUniforms() const { return m_adjustingUniforms; }
    void SetIsAdjustingUniforms(bool adjusting) { m_adjustingUniforms = adjusting; }
    bool GetIsCurrent() const { return m_isCurrent; }
    virtual void SetIsCurrent(bool current) { ChangeCurrent(current); }
    bool GetIsBound() const { return m_isBound; }
    void SetIsBound(bool bound) { m_isBound = bound; }
    bool GetIsFoveatedEnabled() const override;
    void SetFoveated(bool on) override;
    uint32_t GetMaskColorByID(uint16_t id) const;
    void SetMaskID(uint16_t id, bool recount);
    void UpdateHistogram();
    void AutoThreshold();
    void AutoWindow();
    void CastRays();
    // Counts cells in the region of interest (the whole volume without one) into the
    // counting points' temporary points, in the background or at once; refused while a
    // count runs, a finished one is replaced.
    void TiledConvolution(bool asynchronous = true);
    // Drops the count, ending a running one (its progress bar closes).
    void ResetAutoCounter();
    bool AreClimbersDone() const;
    std::shared_ptr<AutoCounter> GetAutoCounter() const { return m_autoCounter; }
    void ResetDataSliceRenderer();
    void CreateTestProject() {}

private:
    // The tests reach the private steps through it.
    friend struct VoxelProjectTestAccess;

    void Release();
    void RenderProject(int target, bool multisampled, Qe::Camera* camera);
    void UpdateProject(float seconds);
    void PlaceCutPlane(const glm::vec4& plane, bool share);
    void PlaceSlab(const glm::vec4& first, const glm::vec4& second, bool share);
    void ResetCutPlanes();
    void StepCutPlane(bool forward);
    void ReloadRecords();
    void PublishProjectSettings();
    void Initialise();
    void Open(const char* path, bool secondary, bool share);
    void RequestHistogram();
    void RequestColoc();
    void ChangeCurrent(bool current);
    void SwitchFrame(bool forward);
    void BindFrame();
    void UnBindFrame();
    void DrawCitationPanel();
    void SetColorForChannel(int channel, const glm::vec3& rgb);
    void ApplyColorMatrix();
    void LoadSavedColorMatrix(bool migrate);
    void ReadPlaybackRate();
    void ShareShaderSettings() const;
    void SetAutoThumbnail();
    void ToggleIsCurrent();
    void OnFoveatedToggle();
    void BindOctree();
    void OpenMultivariateViews();
    void BuildCitationPanel();
    void UpdateLiveProject();
    void StepPlayback();
    void FollowSharedPlayback();
    void PublishFrame(int frame) const;
    void EstimateTotalGrayValue();
    void StartMaskStatistics();
    void AddMaskStatistics(uint16_t maskId, const std::vector<glm::vec4>& histogram);
    // The callbacks of the mask-statistics plot and of the annotated-mask plot.
    bool MaskScatterplotCustomizeColorsPointColors(const std::string& column,
                                                   std::vector<MVD::VisualizationPoint>& points);
    void MaskScatterplotPointSelected(const MVD::VisualizationPoint& point);
    void MaskScatterplotPointHovered(const MVD::VisualizationPoint& point);
    int MaskScatterplotPointSelectedOrHovered(const MVD::VisualizationPoint& point);
    bool AnnotatedMaskScatterplotCustomizeColorsPointColors(
        const std::string& column, std::vector<MVD::VisualizationPoint>& points);
    void AnnotatedMaskScatterplotPointSelected(const MVD::VisualizationPoint& point);
    void AnnotatedMaskScatterplotPointHovered(const MVD::VisualizationPoint& point);
    int AnnotatedMaskScatterplotPointSelectedOrHovered(const MVD::VisualizationPoint& point);
    void BindMaskStatisticsPlot(MVD::Visualization& view);
    void BindAnnotatedMaskPlot(MVD::Visualization& view);
    // Meshes the intensity threshold instead of the mask labels ("positiveMask" off).
    void CreateMeshCallBack();
    void StartMeshByIntensity();
    // The mesh set's base transform: extracted meshes centred as the volume is.
    glm::mat4 MeshBaseTransform() const;
    // Detaches the old set from this project before the new one takes its place.
    void ReplaceMeshSet(std::shared_ptr<MeshSet> meshSet);

    std::string m_annotatedMaskIDColumnName;
    std::filesystem::path m_projectPath;
    std::shared_ptr<RenderSchemes> m_renderSchemes;
    std::string m_projectUnit;
    std::shared_ptr<VoxelTexture3D> m_frameTexture;
    std::shared_ptr<VoxelTexture3D> m_altFrameTexture;
    std::shared_ptr<DenseVoxelRenderer> m_dvr;
    std::shared_ptr<DataSliceRenderer> m_dataSliceRenderer;
    std::shared_ptr<LiveProjectBuilder> m_liveProjectBuilder;
    std::shared_ptr<AutoCounter> m_autoCounter;
    std::shared_ptr<Crosshair> m_crosshair;
    std::shared_ptr<BlockSelector> m_blockSelector;
    // What the block selector sees of this project; let go of when the project releases.
    std::shared_ptr<VoxelBlockSelectorHost> m_blockSelectorHost;
    std::shared_ptr<Qe::Texture> m_citationTexture;
    std::shared_ptr<Qe::Texture> m_citationBackground;
    glm::ivec2 m_citationSize{0};
    bool m_bounceForward = true;
    bool m_looping = true;
    std::shared_ptr<MeshSet> m_meshSet;
    ChannelControlState m_channelControlState = ChannelControlState_Default;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    int m_currentFrameId = -1;
    int m_altFrameId = 0;
    int m_stallCheckFrameId = -1;
    float m_framePosition = 0.0f;
    std::string m_citation;
    std::string m_currentExperiment;
    int m_defaultFrameHzIndex = k_defaultFrameHzIndex;
    int m_frameHzIndex = k_defaultFrameHzIndex;
    std::vector<float> m_frameHz;
    bool m_playing = false;
    float m_playbackTimer = 0.0f;
    int m_frameLoadState = 0;
    glm::mat4 m_colorMatrix{1.0f};
    std::array<int32_t, 4> m_colorIds{Red, Green, Blue, Violet};
    std::array<bool, 4> m_channelSwitches{false, false, false, false};
    ProjectIO::Project m_project;
    std::shared_ptr<OctreeDriver> m_octree;
    std::vector<uint16_t> m_pendingMaskIds;
    std::map<MVD::DataSource, std::shared_ptr<MVD::Visualization>> m_multivariateData;
    bool m_perMaskHistogram = false;
    bool m_movieStalling = false;
    bool m_movieControlsDirty = false;
    bool m_onScreenCutPlaneConfig = false;
    bool m_slab = false;
    bool m_adjustingUniforms = false;
    int m_shaderPreset = 0;
    bool m_isCurrent = true;
    bool m_isBound = true;
    bool m_meshBounded = false;
    glm::vec3 m_cachedStackSize{0.0f};
    int m_cachedFrameCount = 0;
    std::shared_ptr<Qe::Texture> m_maskColorMap;
    std::shared_ptr<TaskManager> m_tasks;
};
