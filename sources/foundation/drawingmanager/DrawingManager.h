#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <utility>
#include <vector>

class DrawingServices;
namespace Qe
{
class Camera;
class Shader;
class Texture;
} // namespace Qe

// The free-hand 3-D drawings of one project: strokes of brush points, one drawing per
// session user slot (slot 0 is also the local drawing outside a session), with undo, redo
// and clear. The local drawing is stored as "<experiment>::drawings" (stroke count, then per
// stroke its node count and 50-byte nodes, positions in model space); the points of other
// participants arrive one by one through the world state. Every frame the strokes become
// vertex arrays that the "FlatLitBrush" programs draw as lit brush surfaces, a flat band
// (brush mode 0) or a square tube (brush mode 1), built by the geometry stage from a line
// strip with adjacency.
//
// The project builds the manager with the GL context current, hands it its services and
// its store (InjectDB), calls Update once per frame, Draw once per eye and ResetFrameBuffers
// at the end of the frame. Store writes wait while a session is connected or recording.
// GL thread only.
//
//   DrawingManager drawings;
//   drawings.InjectDB(project.GetDBAccessor());
//   drawings.AddStroke(stroke);
//   drawings.Update(dt);
//   drawings.Draw(camera);
//   drawings.ResetFrameBuffers();
class VE_API DrawingManager
{
public:
    using DrawingNode = AnnotationRecords::DrawingNode;
    using Stroke = std::vector<DrawingNode>;
    using Drawing = std::vector<Stroke>;
    static constexpr int kUserSlots = 32;

    // The vertex the brush programs take, 32 bytes.
    struct StrokeVertex
    {
        glm::vec3 a_pos{0.0f};
        float a_weight = 0.0f;
        glm::vec3 a_normal{0.0f};
        uint8_t a_color[4] = {0, 0, 0, 255};
    };

    // Builds the palette's textures and the brush program when a GL context is current.
    DrawingManager();
    ~DrawingManager();
    DrawingManager(const DrawingManager&) = delete;
    DrawingManager& operator=(const DrawingManager&) = delete;

    void InjectServices(std::shared_ptr<DrawingServices> services);
    // Binds the store and loads the local drawing from it.
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- Strokes of the local slot ----
    void AddStroke(const Stroke& stroke);
    // The drawing tool's eraser.
    void DeleteStroke(int index);
    // Outside a session: keeps the drawing for Undo, empties every slot and stores the empty
    // drawing unless skipStore. In a session: empties the local slot and tells the others.
    void ClearDrawings(bool skipStore);
    // Undo takes the last stroke off; after a clear it brings the cleared drawing back.
    // Redo puts back what Undo took, last first.
    void Undo();
    void Redo();
    Drawing* GetLocalUserDrawings();
    // Narration playback and seeking; the store is not touched.
    void SetLocalUserDrawings(const Drawing& drawing);
    const Drawing& GetUserDrawings(int slot) const { return m_userDrawings[size_t(slot)]; }
    const Drawing& GetUndoneStrokes() const { return m_undoneStrokes; }

    // ---- Brush settings per controller (hand flag true: slot 0) ----
    int GetColorIndex(bool hand) const { return m_colorIndex[Hand(hand)]; }
    // Wraps: past the palette's end gives 0, below 0 the last colour.
    void SetColorIndex(int index, bool hand);
    void SetColorIndexDirect(int index, bool hand) { m_colorIndex[Hand(hand)] = index; }
    // The palette colour (0-255 per component) of the controller's index.
    glm::ivec3 GetColor(bool hand) const;
    // Its 1 by 1 texture; null without a GL context.
    std::shared_ptr<Qe::Texture> GetColorTexture(bool hand) const;
    int GetSavedColorIndex(bool hand) const { return m_savedColorIndex[Hand(hand)]; }
    void SetSavedColorIndex(int index, bool hand) { m_savedColorIndex[Hand(hand)] = index; }
    int GetBrushMode(bool hand) const { return m_brushMode[Hand(hand)]; }
    void SetBrushMode(int mode, bool hand) { m_brushMode[Hand(hand)] = mode; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    const std::vector<glm::ivec3>& GetPalette() const { return m_palette; }

    // ---- Per frame ----
    // Follows the world state in a session or a narration playback and rebuilds the vertex
    // arrays of every stroke, placed by the project.
    void Update(double seconds);
    void ApplyWorldStateDrawingPoints();
    // The drawing tool's stroke in progress, already in world space.
    void AddLiveVertex(const glm::vec3& position, float width, const glm::ivec3& color,
                       const glm::vec3& direction);
    void FinishLiveStroke();
    void PushStrokeBrushMode(int mode);
    void Draw(const Qe::Camera& camera);
    void DrawStrokes(const Qe::Camera& camera, const glm::mat4& model);
    void ResetFrameBuffers();

    const std::vector<std::vector<StrokeVertex>>& GetVertexBuffers() const
    {
        return m_vertexBuffers;
    }
    const std::vector<std::vector<uint32_t>>& GetIndexBuffers() const { return m_indexBuffers; }
    const std::vector<int>& GetStrokeBrushModes() const { return m_strokeBrushModes; }
    int GetBufferIndex() const { return m_bufferIndex; }

private:
    static size_t Hand(bool hand) { return hand ? 0 : 1; }
    int LocalSlot() const;
    void Save();
    std::vector<StrokeVertex>& FillBuffer();
    void CloseBuffer(int brushMode);

    std::shared_ptr<DrawingServices> m_services;
    ProjectIO::DBAccessor m_db;
    std::vector<Drawing> m_userDrawings;
    Drawing m_undoneStrokes;
    // m_undoneStrokes holds a cleared drawing (which Undo brings back whole) rather than
    // strokes Undo took off one by one.
    bool m_undoneIsCleared = false;
    std::vector<DrawingNode> m_lastReceivedNodes;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    std::vector<glm::ivec3> m_palette;
    std::array<int, 2> m_colorIndex{0, 0};
    std::vector<std::vector<StrokeVertex>> m_vertexBuffers;
    std::vector<std::vector<uint32_t>> m_indexBuffers;
    std::vector<int> m_strokeBrushModes;
    int m_bufferIndex = 0;
    Qe::Shader* m_shader = nullptr;
    std::vector<std::shared_ptr<Qe::Texture>> m_colorTextures;
    std::array<int, 2> m_brushMode{1, 1};
    std::array<int, 2> m_savedColorIndex{0, 0};
};
