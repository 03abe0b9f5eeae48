#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/FloatFBO.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/MaskStroke.h"

#include <array>
#include <cstdint>
#include <deque>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

class MaskProofLogger;
namespace Qe
{
class Camera;
class Shader;
} // namespace Qe

// An axis-aligned box in the volume's local coordinates.
struct AxisBox
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// The GPU context one volume project draws its voxel blocks with: the programs of volume
// rendering (voxel blit, depth blits, the compute programs of the analysis and mask
// passes), the screen grid every block is ray-marched through, the off-screen volume and
// depth targets, the noise texture, and the transforms and cut planes of the block being
// drawn. Each frame's volume pass is BeginDraw, DrawBlock per block (front to back), then
// EndDraw, which composites the volume onto the caller's framebuffer. GL thread only.
class VE_API DenseVoxelRenderer
{
public:
    static constexpr int k_maxCutPlanes = 10;

    DenseVoxelRenderer();
    ~DenseVoxelRenderer();
    DenseVoxelRenderer(const DenseVoxelRenderer&) = delete;
    DenseVoxelRenderer& operator=(const DenseVoxelRenderer&) = delete;

    // Builds programs, grids, targets and textures; the grid has gridColumns x gridRows
    // vertices (at least 2 x 2, at most 65536 in all).
    void Init(int gridColumns, int gridRows);

    // targetSize (0, 0): the viewport's size (or the foveated size when foveated). The
    // caller has bound the scene depth on texture unit 4.
    void BeginDraw(const Qe::Camera& camera, bool multisampled, const glm::ivec2& targetSize);
    // Ray-marches the current block with the render program (whose variant the caller
    // made current and whose block texture is bound on unit 0).
    void DrawBlock(const Qe::Camera& camera, Qe::Shader* renderProgram,
                   const glm::vec3& headPosition);
    void EndDraw();
    void BeginSliceDraw(const Qe::Camera& camera, const glm::ivec2& targetSize);
    void EndSliceDraw();

    void BindVolumeTarget();
    Qe::FBO& GetVolumeTarget() { return m_volumeTarget; }

    // The pixels (x, y, width, height) of a target of targetSize whose rays can meet the box
    // (local coordinates of `world`), widened by one pixel; false when a corner of the box
    // lies at or behind the eye, which projects nowhere useful.
    static bool ProjectedRectangle(const Qe::Camera& camera, const glm::mat4& world,
                                   const AxisBox& box, const glm::ivec2& targetSize,
                                   glm::ivec4& rectangle);
    // The frame's whole volume in the local coordinates of the block transforms that the
    // next BeginDraw meets: that frame's depth pass, clears and blit then touch only the
    // pixels of its projected rectangle (unless foveated or the caller scissors), as no ray
    // outside it meets a block. Holds for one BeginDraw only.
    void SetFrameVolume(const AxisBox& box)
    {
        m_frameVolume = box;
        m_hasFrameVolume = true;
    }

    // IW and W: block-local to world and back; the block spans +-extent / 2.
    void SetBlockTransforms(const glm::mat4& inverseWorld, const glm::mat4& world);
    void SetBlockExtent(const glm::vec3& extent) { m_blockExtent = extent; }
    void SetVolumeExtent(const glm::vec3& extent) { m_volumeExtent = extent; }
    void SetVoxelSize(const glm::vec3& voxelSize) { m_voxelSize = voxelSize; }

    // Planes (n, w) keep points with n.p + w >= 0; indices above 9 are ignored.
    void SetCutPlane(int index, const glm::vec4& plane);
    void ClearCutPlanes() { m_cutPlaneCount = 0; }
    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    const std::array<glm::vec4, k_maxCutPlanes>& GetCutPlanes() const { return m_cutPlanes; }

    void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
    glm::mat4 GetColorMatrix() const { return m_colorMatrix; }
    void SetFoveated(bool foveated);
    bool GetIsFoveated() const { return m_foveated; }
    // The region box in normalised volume coordinates (0..1 per axis, as the shaders see
    // the volume); reset makes both transforms the identity.
    void SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool reset);
    glm::mat4 GetRoiInverseTransform() const { return m_roiInverseTransform; }
    void SetMaskSampleTransform(const glm::mat4& transform) { m_maskSampleTransform = transform; }
    void SetCubeRotation(const glm::mat4& rotation) { m_cubeRotation = rotation; }

    void SetDrawBlendMode(int mode) { m_drawBlendMode = mode; }
    void SetBlitBlendMode(int mode) { m_blitBlendMode = mode; }
    // 0 off; 1 max (one, one); 2 add (one, one); 3 (src alpha, 1 - src alpha);
    // 4 (one, 1 - src alpha); other values change nothing.
    static void SetBlendMode(int mode);

    // Programs of the analysis and mask passes (null before Init).
    Qe::Shader* GetMaskProgram() const { return m_maskProgram.get(); }
    Qe::Shader* GetCountProgram() const { return m_countProgram.get(); }
    Qe::Shader* GetHistogramProgram() const { return m_histogramProgram.get(); }
    Qe::Shader* GetColocalProgram() const { return m_colocalProgram.get(); }
    Qe::Shader* GetIntenVsDisProgram() const { return m_intenVsDisProgram.get(); }
    // Work groups that cover a block of `voxels` with the histogram and count programs,
    // which reduce 64 x 8 x 32 voxels per group in shared memory.
    static glm::ivec3 CountingGroups(const glm::ivec3& voxels)
    {
        return (voxels + glm::ivec3(63, 7, 31)) / glm::ivec3(64, 8, 32);
    }
    Qe::Shader* GetDilateProgram() const { return m_dilateProgram.get(); }
    Qe::Shader* GetMaskOctreeProgram() const { return m_maskOctreeProgram; }
    VoxelTexture3D& GetMaskTexture() { return m_maskTexture; }
    std::shared_ptr<MaskProofLogger> GetMaskProofLogger() const { return m_maskProofLogger; }

    // ---- Mask editing: 16-bit mask IDs painted, erased, merged and deleted on the GPU by
    // the mask-octree program, in a block of the mask octree (the caller binds it as image
    // unit 0) or in the single mask volume that peers' strokes are applied to. ----
    void SetMaskPreviewEnabled(bool on) { m_maskPreview = on; }
    bool GetIsMaskPreviewEnabled() const { return m_maskPreview; }
    // brushType 0 a sphere, 1 a cube turned by the cube rotation.
    void SetBrush(const glm::vec3& position, float radius, bool erase, int brushType);
    glm::vec3 GetBrushPosition() const { return m_brushPosition; }
    float GetBrushRadius() const { return m_brushRadius; }
    glm::mat4 GetCubeRotation() const { return m_cubeRotation; }
    void SetFlatStroke(bool flat) { m_flatStroke = flat; }
    bool GetFlatStroke() const { return m_flatStroke; }
    glm::vec3 GetVolumeExtent() const { return m_volumeExtent; }
    void SetMaskID(uint16_t id) { m_maskID = id; }
    uint16_t GetMaskID() const { return m_maskID; }
    // Removes the ID from every block the next edit pass reaches (0: none).
    void RequestClearMaskID(uint16_t id);
    uint16_t GetMaskIDToClear() const { return m_maskIDToClear; }
    void SetMaskEditPending(bool pending) { m_maskEditPending = pending; }
    bool GetIsMaskEditPending() const { return m_maskEditPending; }
    // kind 0 hover, 1 merge (pairs the hovered ID with the one found), 2 delete.
    void RequestProbe(const glm::vec3& position, float radius, int kind);
    bool GetIsProbeRequested() const { return m_probeRequested; }
    uint16_t GetProbedMaskID() const { return m_probedMaskID; }
    // (paired ID, probed ID).
    glm::ivec2 GetIdPair() const { return {int(m_pairedMaskID), int(m_probedMaskID)}; }
    void ResetIdPair() { m_pairedMaskID = m_probedMaskID = 0; }
    // Off also forgets the ID to clear.
    void SetIdPairMode(bool on);
    bool GetIdPairMode() const { return m_idPairMode; }
    void SetIdEditLatched(bool latched) { m_idEditLatched = latched; }
    bool GetIdEditLatched() const { return m_idEditLatched; }
    void SetShowMaskLayer(bool on) { m_showMaskLayer = on; }
    bool GetShowMaskLayer() const { return m_showMaskLayer; }
    void SetShowMaskedVoxels(bool on) { m_showMaskedVoxels = on; }
    bool GetShowMaskedVoxels() const { return m_showMaskedVoxels; }
    void SetShowUnmaskedVoxels(bool on) { m_showUnmaskedVoxels = on; }
    bool GetShowUnmaskedVoxels() const { return m_showUnmaskedVoxels; }
    void SetShowInvisiblyMaskedVoxels(bool on) { m_showInvisiblyMaskedVoxels = on; }
    bool GetShowInvisiblyMaskedVoxels() const { return m_showInvisiblyMaskedVoxels; }
    void SetMaskColorMap(const Qe::TexturePtr& colorMap) { m_maskColorMap = colorMap; }
    Qe::TexturePtr GetMaskColorMap() const { return m_maskColorMap; }
    // Texel (id mod 256, id div 256) of the colour map becomes rgba.
    void SetMaskColor(uint16_t id, const glm::ivec4& rgba);
    // Each component rounded up to a multiple of 4.
    void SetMaskVolumeSize(const glm::ivec3& size);
    glm::ivec3 GetMaskVolumeSize() const { return m_maskVolumeSize; }
    // Unless keep, the mask volume starts again at zero; then it goes to its texture.
    void UploadMaskVolume(bool keep);
    std::shared_ptr<Raster> GetMaskVolume() const { return m_maskVolume; }
    // The mask volume as it is on the GPU (read back); empty before any upload.
    std::vector<uint16_t> ReadMaskVolume();

    // Strokes of peers, applied first in, first out to the mask volume.
    void QueueStroke(const MaskStroke& stroke) { m_strokeQueue.push_back(stroke); }
    bool HasQueuedStrokes() const { return !m_strokeQueue.empty(); }
    void ClearStrokeQueue() { m_strokeQueue.clear(); }
    // The caller made the mask-octree program current with the voxel thresholds and bound
    // the voxels on unit 0 for visibility tests.
    void ApplyQueuedStrokes(const AxisBox& volumeBox, const AxisBox& roiBox);

    // Whether an edit would leave the block untouched (the brush box misses it).
    bool IsOutsideEdit(const AxisBox& blockBox) const;
    // Edits (or probes) the mask bound on image unit 0; true when it answered a probe.
    bool DispatchMaskEdit(const AxisBox& blockBox, const AxisBox& volumeBox, const AxisBox& roiBox);
    // A probe of the mask volume bound on image unit 0 (nothing without a probe request).
    void ProbeMaskVolume(const AxisBox& blockBox, const AxisBox& volumeBox, const AxisBox& roiBox);

    // Dilation is recorded for whoever carries it out.
    void RequestDilation(int channel, const glm::vec2& thresholds);
    int GetDilationState() const { return m_dilationState; }
    int GetDilationChannel() const { return m_dilationChannel; }
    glm::vec2 GetDilationThresholds() const { return m_dilationThresholds; }
    void ClearDilationPending() { m_dilationState = 0; }
    void SetAllowMaskDilation(bool allow) { m_allowMaskDilation = allow; }
    bool GetAllowMaskDilation() const { return m_allowMaskDilation; }

    int GetGridIndexCount() const { return m_gridIndexCount; }
    // The rectangle the current frame's passes are limited to; false: the whole target.
    bool GetFrameRectangle(glm::ivec4& rectangle) const
    {
        rectangle = m_frameRectangle;
        return m_frameScissored;
    }
    glm::ivec2 GetTargetSize() const { return m_targetSize; }

private:
    // The brush, clear or pair uniforms of one edit dispatch on the mask-octree program.
    void SetEditUniforms(Qe::Shader& program, const AxisBox& blockBox, const AxisBox& volumeBox,
                         const AxisBox& roiBox, bool brushOnly);
    // Dispatches over the mask volume size and reads the probe counters: the ID under the
    // brush with the largest count (the lowest on ties), 0 when none.
    uint16_t RunProbe(Qe::Shader& program);

    struct SavedState
    {
        int framebuffer = 0;
        int viewport[4] = {0, 0, 0, 0};
        bool depthMask = true;
        bool sRGB = false;
        int depthFunction = 0;
    };
    void SaveState();
    glm::ivec2 ChooseTargetSize(const glm::ivec2& targetSize) const;
    void BindClearedVolumeTarget();
    void RebindCallerTarget();
    void RestoreCallerDepth();
    void UploadGrid(unsigned buffer, float coefficient);
    // Scissors to the frame's rectangle (offset in the framebuffer) when it has one.
    void ScissorToFrame(const glm::ivec2& offset) const;
    void BindGrid(Qe::Shader* program, bool distorted);
    void DrawGrid(Qe::Shader* program, bool distorted);

    // Distorted vertices, indices, plain vertices, the plain grid's corner indices.
    unsigned m_gridBuffers[4] = {0, 0, 0, 0};
    int m_gridIndexCount = 0;
    glm::vec3 m_blockExtent{1.0f};
    glm::mat4 m_roiInverseTransform{1.0f};
    glm::mat4 m_roiTransform{1.0f};
    glm::mat4 m_maskSampleTransform{1.0f};
    int m_cutPlaneCount = 0;
    std::array<glm::vec4, k_maxCutPlanes> m_cutPlanes{};
    Qe::FBO m_volumeTarget;
    glm::ivec2 m_foveatedTargetSize{512, 512};
    glm::ivec2 m_targetSize{0, 0};
    AxisBox m_frameVolume;
    bool m_hasFrameVolume = false;
    glm::ivec4 m_frameRectangle{0};
    bool m_frameScissored = false;
    SavedState m_saved;
    // Set by BeginDraw and BeginSliceDraw: the next block draws after a barrier whatever
    // its program reads.
    bool m_barrierBeforeBlock = true;
    bool m_distanceFade = false;
    Qe::Shader* m_voxelBlitProgram = nullptr;
    std::unique_ptr<Qe::Shader> m_maskProgram;
    std::unique_ptr<Qe::Shader> m_countProgram;
    std::unique_ptr<Qe::Shader> m_histogramProgram;
    std::unique_ptr<Qe::Shader> m_colocalProgram;
    std::unique_ptr<Qe::Shader> m_intenVsDisProgram;
    std::unique_ptr<Qe::Shader> m_dilateProgram;
    Qe::Shader* m_maskOctreeProgram = nullptr;
    glm::mat4 m_blockWorld{1.0f};
    glm::mat4 m_blockWorldInverse{1.0f};
    glm::mat4 m_cubeRotation{1.0f};
    glm::vec3 m_voxelSize{1.0f};
    glm::mat4 m_colorMatrix{1.0f};
    bool m_foveated = false;
    Qe::TexturePtr m_noiseTexture;
    Qe::TexturePtr m_maskColorMap;
    int m_drawBlendMode = 0;
    int m_blitBlendMode = 4;
    int16_t m_gridColumns = 0;
    int16_t m_gridRows = 0;
    float m_distortionCoefficient = 1.0f;
    Qe::FloatFBO m_depthTarget;
    Qe::Shader* m_depthBlitProgram = nullptr;
    Qe::Shader* m_depthBlitMSProgram = nullptr;
    VoxelTexture3D m_maskTexture;
    std::shared_ptr<Raster> m_maskVolume;

    // Mask editing (brush, IDs, probes, strokes) and display switches.
    bool m_idPairMode = false;
    bool m_idEditLatched = false;
    bool m_maskPreview = false;
    std::deque<MaskStroke> m_strokeQueue;
    glm::ivec3 m_maskVolumeSize{0};
    glm::vec3 m_volumeExtent{1.0f};
    bool m_maskEditPending = false;
    bool m_flatStroke = false;
    glm::vec3 m_brushPosition{0.0f};
    float m_brushRadius = 0.0f;
    bool m_erase = false;
    uint16_t m_maskID = 1;
    uint16_t m_maskIDToClear = 0;
    uint16_t m_probedMaskID = 0;
    uint16_t m_pairedMaskID = 0;
    bool m_probeRequested = false;
    bool m_probeMerge = false;
    bool m_probeDelete = false;
    bool m_allowMaskDilation = false;
    glm::vec2 m_dilationThresholds{0.0f, 1.0f};
    int m_dilationChannel = 0;
    int m_dilationState = 0;
    bool m_showMaskedVoxels = true;
    bool m_showInvisiblyMaskedVoxels = true;
    bool m_showUnmaskedVoxels = true;
    bool m_showMaskLayer = true;
    std::shared_ptr<MaskProofLogger> m_maskProofLogger;
};
