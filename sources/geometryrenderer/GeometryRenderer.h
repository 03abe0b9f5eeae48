#pragma once
#include "common/VeApi.h"
#include "geometryrenderer/RenderPass.h"
#include "qeframework/qetexture/Texture.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace Qe
{
class Camera;
class Shader;
} // namespace Qe
class UserGeometrySync;

// The engine's immediate-mode drawing service. Components add vertices during the frame,
// then say what the vertices added since the last emission form (points, a line or
// cylinder strip, skeleton spheres and tubes, textured billboards, boxes); a draw streams
// everything from client memory with eleven small programs and keeps nothing on the GPU.
//
// The application has one renderer in world space, emptied after every drawn frame;
// each project has two in its data space, whose skeleton spheres and tubes can outlive a
// clear as persistent geometry (one is filled by a worker task while the other is drawn);
// the avatar mirror of the settings menu draws one as a render pass.
//
// Vertices whose position or size is not finite are not added (one warning); a draw skips
// primitives whose indices lie past the vertices and point billboards of no size (one
// warning each), so that a damaged caller costs its own geometry, never the frame.
//
// No lock: a renderer is used by one thread at a time; every draw and LoadShaders need the
// GL context.
class VE_API GeometryRenderer : public RenderPass
{
public:
    // The client-side vertex array handed to GL, 20 bytes a vertex.
    struct Vertex
    {
        glm::vec3 position{0.0f};
        // Point radius, line half-width, tube radius or billboard scale, in the draw's units.
        float size = 0.0f;
        uint8_t rgba[4] = {0, 0, 0, 0};

        glm::ivec4 GetColour() const { return glm::ivec4(rgba[0], rgba[1], rgba[2], rgba[3]); }
    };
    // A unit box [-1, 1]^3 placed by the transform, 68 bytes.
    struct BoxInstance
    {
        glm::mat4 transform{1.0f};
        uint8_t rgba[4] = {0, 0, 0, 0};
    };
    // Rectangle: texture size x, size y, anchor x, anchor y in pixels.
    struct Billboard
    {
        glm::ivec4 rectangle{0};
        Qe::TexturePtr texture;
        int32_t vertex = 0;
    };
    struct AlphaBillboard
    {
        int32_t ignoreDepth = 0;
        glm::ivec4 rectangle{0};
        Qe::TexturePtr texture;
        int32_t vertex = 0;
    };

    // Room for cutPlaneCapacity planes (0 for the application's renderer, 10 for a
    // project's), all zero. The creator calls LoadShaders once on the GL thread.
    explicit GeometryRenderer(int cutPlaneCapacity = 0);
    ~GeometryRenderer() override;
    GeometryRenderer(const GeometryRenderer&) = delete;
    GeometryRenderer& operator=(const GeometryRenderer&) = delete;

    // Fetches the eleven programs from the shader cache; without a GL context (the
    // table not loaded) the first draw does.
    void LoadShaders();

    // Colour components keep their low 8 bits; the RGB forms take alpha 255.
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& rgba);
    void AddVertex(const glm::vec3& position, float size, const glm::ivec3& rgb);
    void AddBox(const glm::mat4& transform, const glm::ivec3& rgb);
    void AddBox(const glm::mat4& transform, const glm::ivec4& rgba);
    // The texture and rectangle of the billboards emitted next. Callers pass the
    // texture's pixel size and its half (labels), or zeros for planes that show the
    // whole texture.
    void SetBillboardTexture(const Qe::TexturePtr& texture, const glm::ivec2& size,
                             const glm::ivec2& anchor);

    // Each turns the vertices added since the last emission into one kind of primitive
    // and moves the mark past them; strips join consecutive vertices, so a strip of one
    // vertex adds nothing.
    void EmitPoints();
    void EmitLines();
    void EmitCylinders();
    void EmitLinesWithPoints();
    void EmitSWCSpheres();
    void EmitSWCCylinders();
    void EmitSWCSpheresWithCylinders();
    // One record per new vertex with the current texture and rectangle. Plane-like kinds
    // take the vertices in threes: three corners of a quad, two of its edges meeting at
    // one of them.
    void EmitBillboards();
    void EmitPlaneBillboards();
    void EmitRoundedBillboards();
    // Ignoring depth draws the quad over everything (panels in front of the viewer).
    void EmitAlphaBillboards(bool ignoreDepth);
    void EmitBoxes();

    // The count, and the first count planes when the vector is not empty; a count above
    // the capacity is held at the capacity. Only the skeleton programs clip: a point p of
    // the draw's space is cut away when dot(plane.xyz, p) + plane.w < 0.
    void SetCutPlanes(const std::vector<glm::vec4>& planes, int count);
    void ClearCutPlanes() { m_cutPlaneCount = 0; }
    void SetSWCAlpha(float alpha) { m_swcAlpha = alpha; }
    // The skeleton spheres and tubes emitted so far survive Clear(true).
    void MarkPersistentSWCGeometry();
    // Empties every list but the vertices and the skeleton lists; without keepPersistent
    // those too, with it they are cut back to the persistent geometry.
    void Clear(bool keepPersistent);

    // Draws everything with the camera, the vertices carried by world into the room.
    void DrawGeometry(Qe::Camera& camera, const glm::mat4& world);
    void DrawStandalone(Qe::Camera& camera) { DrawGeometry(camera, glm::mat4(1.0f)); }
    // Mirror pass: draws through the pass camera, reflected about its vertical plane, and
    // stores the viewer's pose for the avatar head of the next draw.
    void DrawOnMenu(const glm::mat4& placement) override;
    // The pass's end of frame, then every list emptied (the persistent counts stay).
    void EndFrame() override;

    // The twelve edges of the box between min and max (each corner carried through
    // transform unless it is the identity): dashes of dashLength, solid for a length of
    // 0 or less. Every emission is handed to sync first. Nothing for a null colour.
    void DrawBox(UserGeometrySync& sync, const glm::vec3& min, const glm::vec3& max,
                 const glm::mat4& transform, float dashLength, float width,
                 const glm::ivec4* colour);
    // Dashes [0, d], [2d, 3d], ... from `from` towards `to`, the last cut at the end.
    void DrawDashedLine(UserGeometrySync& sync, const glm::vec3& from, const glm::vec3& to,
                        float dashLength, float width, const glm::ivec4* colour);

    // A participant without an avatar model: a wireframe head in the participant's colour
    // at the pose, with the face texture and the expression of the emotion (0 neutral,
    // 1 happy, 2 sad, 3 angry, 4 party, 5 inactive; others as 0); mouthOpen is clamped to
    // [0, 1]. Without drawFace only the frame.
    void DrawAvatarHead(const glm::ivec3& colour, const glm::mat4& pose, float mouthOpen,
                        bool drawFace, int emotion);
    // The upright party hat alone, for participants shown with an avatar model.
    void DrawPartyHat(const glm::ivec3& colour, const glm::mat4& pose);

    // What the renderer holds.
    const std::vector<Vertex>& GetVertices() const { return m_vertices; }
    // The first vertex not emitted yet.
    int32_t GetVertexMark() const { return m_vertexMark; }
    const std::vector<BoxInstance>& GetBoxes() const { return m_boxes; }
    const std::vector<int32_t>& GetPointIndices() const { return m_pointIndices; }
    const std::vector<int32_t>& GetLineIndices() const { return m_lineIndices; }
    const std::vector<int32_t>& GetCylinderIndices() const { return m_cylinderIndices; }
    const std::vector<int32_t>& GetSWCSphereIndices() const { return m_swcSphereIndices; }
    const std::vector<int32_t>& GetSWCCylinderIndices() const { return m_swcCylinderIndices; }
    const std::vector<int32_t>& GetBoxIndices() const { return m_boxIndices; }
    const std::vector<Billboard>& GetBillboards() const { return m_billboards; }
    const std::vector<Billboard>& GetPlaneBillboards() const { return m_planeBillboards; }
    const std::vector<Billboard>& GetRoundedBillboards() const { return m_roundedBillboards; }
    const std::vector<AlphaBillboard>& GetAlphaBillboards() const { return m_alphaBillboards; }
    const std::vector<glm::vec4>& GetCutPlanes() const { return m_cutPlanes; }
    int32_t GetCutPlaneCount() const { return m_cutPlaneCount; }
    float GetSWCAlpha() const { return m_swcAlpha; }

private:
    enum Program
    {
        PointProgram,
        LineProgram,
        CylinderProgram,
        BillboardProgram,
        SWCSphereProgram,
        SWCCylinderProgram,
        PlaneProgram,
        RoundedProgram,
        AlphaProgram,
        BoxProgram,
        BillboardCaptureProgram,
        ProgramCount,
    };
    // The faults a draw or an addition skips; each is reported once per renderer.
    enum Fault
    {
        NonFiniteVertex,
        NonFiniteBox,
        IndexPastVertices,
        EmptyBillboard,
        FaultCount,
    };

    int32_t PendingCount() const { return int32_t(m_vertices.size()) - m_vertexMark; }
    void EmitStrip(std::vector<int32_t>& indices);
    void EmitEach(std::vector<int32_t>& indices);
    void EmitRecords(std::vector<Billboard>& records);
    void ReportOnce(Fault fault, const char* what);

    // Drawing (GeometryRendererDraw.cpp).
    struct DrawContext;
    void SetDrawState();
    const std::vector<int32_t>& CheckedIndices(const std::vector<int32_t>& indices, int group,
                                               std::vector<int32_t>& scratch);
    void DrawIndexed(Program program, const DrawContext& context,
                     const std::vector<int32_t>& indices, int group, unsigned mode,
                     int trianglesPerGroup);
    void DrawBillboards(const DrawContext& context);
    template <typename Record>
    void DrawPlanes(Program program, const DrawContext& context,
                    const std::vector<Record>& records);
    void DrawBoxInstances(const DrawContext& context);
    bool Bind(Program program) const;
    void SetMatrices(const Qe::Shader& shader, const DrawContext& context) const;
    void SetLighting(const Qe::Shader& shader, const DrawContext& context) const;
    void EnableVertexAttributes(const Qe::Shader& shader) const;
    static void DisableVertexAttributes(const Qe::Shader& shader);
    bool IsUsableVertex(int32_t index) const;

    // Avatar heads (GeometryRendererAvatar.cpp).
    void DrawHeadFrame(const glm::ivec4& head, const glm::ivec4& dark, const glm::mat4& pose);
    void DrawEyes(const glm::ivec4& head, const glm::mat4& pose);
    void DrawPartyEyes(const glm::ivec4& head, const glm::mat4& pose);
    void DrawInactiveEyes(const glm::ivec4& head, const glm::mat4& pose);
    void DrawEyebrows(const glm::ivec4& head, const glm::mat4& pose, int emotion, float open);
    void DrawNeutralMouth(const glm::ivec4& head, const glm::mat4& pose, float open);
    void DrawSmile(const glm::ivec4& head, const glm::mat4& pose, float open);
    void DrawFrown(const glm::ivec4& head, const glm::mat4& pose, float open);
    void DrawPartyHatShape(const glm::ivec4& head, const glm::mat4& pose, bool tilted);

    std::vector<Vertex> m_vertices;
    std::vector<BoxInstance> m_boxes;
    std::vector<int32_t> m_pointIndices;
    std::vector<int32_t> m_lineIndices;
    std::vector<int32_t> m_cylinderIndices;
    std::vector<int32_t> m_swcSphereIndices;
    std::vector<int32_t> m_swcCylinderIndices;
    std::vector<int32_t> m_boxIndices;
    std::vector<Billboard> m_billboards;
    std::vector<Billboard> m_planeBillboards;
    std::vector<Billboard> m_roundedBillboards;
    std::vector<AlphaBillboard> m_alphaBillboards;
    std::vector<glm::vec4> m_cutPlanes;
    Qe::TexturePtr m_billboardTexture;
    glm::ivec4 m_billboardRectangle{0};
    int32_t m_vertexMark = 0;
    int32_t m_boxMark = 0;
    int32_t m_persistentSWCSphereCount = 0;
    int32_t m_persistentSWCCylinderCount = 0;
    std::array<Qe::Shader*, ProgramCount> m_programs{};
    float m_swcAlpha = 1.0f;
    int32_t m_cutPlaneCount = 0;
    std::array<bool, FaultCount> m_reported{};
};
