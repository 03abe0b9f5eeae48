#include "geometryrenderer/GeometryRenderer.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"

#include <algorithm>
#include <cmath>

static_assert(sizeof(GeometryRenderer::Vertex) == 20, "GL reads vertices with a stride of 20");
static_assert(sizeof(GeometryRenderer::BoxInstance) == 68, "GL reads boxes with a stride of 68");

namespace
{
bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

GeometryRenderer::GeometryRenderer(int cutPlaneCapacity)
    : m_cutPlanes(size_t(std::max(cutPlaneCapacity, 0)), glm::vec4(0.0f))
{
}

GeometryRenderer::~GeometryRenderer() = default;

void GeometryRenderer::LoadShaders()
{
    // A Core or project made without a window has no GL to build with: the first draw
    // builds them then.
    if (!OpenGL::Get().IsLoaded())
        return;
    struct Files
    {
        Program program;
        const char* vertex;
        const char* geometry;
        const char* fragment;
    };
    static const Files kFiles[] = {
        {PointProgram, "GlowGeometry.vs", "GlowGeometryPoint.gs", "GlowGeometryPoint.fs"},
        {LineProgram, "GlowGeometry.vs", "GlowGeometryLine.gs", "GlowGeometryLine.fs"},
        {CylinderProgram, "GlowGeometry.vs", "GlowGeometryCylinder.gs", "GlowGeometryCylinder.fs"},
        {BillboardProgram, "GlowGeometry.vs", "GlowGeometryBillboard.gs",
         "GlowGeometryBillboard.fs"},
        {SWCSphereProgram, "SWCVertexCommon.vs", "SWCSphere.gs", "SWCSphere.fs"},
        {SWCCylinderProgram, "SWCVertexCommon.vs", "SWCCylinder.gs", "SWCCylinder.fs"},
        {PlaneProgram, "GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboard.fs"},
        {RoundedProgram, "GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboardRounded.fs"},
        {AlphaProgram, "GlowGeometry.vs", "GeometryPlane.gs", "GlowGeometryBillboardAlpha.fs"},
        {BoxProgram, "BoxVertexCommon.vs", "Box.gs", "Box.fs"},
        {BillboardCaptureProgram, "GeometryCapture.vs", "GeometryBillboardCapture.gs",
         "GlowGeometryBillboard.fs"},
    };
    for (const Files& files : kFiles)
        m_programs[size_t(files.program)] =
            ShaderCache::Instance().GetProgram(files.fragment, files.vertex, files.geometry);
}

void GeometryRenderer::ReportOnce(Fault fault, const char* what)
{
    if (m_reported[size_t(fault)])
        return;
    m_reported[size_t(fault)] = true;
    VE_LOG_WARNING("The geometry renderer skips %s", what);
}

void GeometryRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec4& rgba)
{
    if (!IsFinite(position) || !std::isfinite(size))
    {
        ReportOnce(NonFiniteVertex, "vertices whose position or size is not a finite number");
        return;
    }
    Vertex vertex;
    vertex.position = position;
    vertex.size = size;
    for (int c = 0; c < 4; ++c)
        vertex.rgba[c] = uint8_t(rgba[c] & 0xFF);
    m_vertices.push_back(vertex);
}

void GeometryRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec3& rgb)
{
    AddVertex(position, size, glm::ivec4(rgb, 255));
}

void GeometryRenderer::AddBox(const glm::mat4& transform, const glm::ivec3& rgb)
{
    AddBox(transform, glm::ivec4(rgb, 255));
}

void GeometryRenderer::AddBox(const glm::mat4& transform, const glm::ivec4& rgba)
{
    for (int c = 0; c < 4; ++c)
        if (!IsFinite(glm::vec3(transform[c])) || !std::isfinite(transform[c][3]))
        {
            ReportOnce(NonFiniteBox, "boxes whose transform is not finite");
            return;
        }
    BoxInstance box;
    box.transform = transform;
    for (int c = 0; c < 4; ++c)
        box.rgba[c] = uint8_t(rgba[c] & 0xFF);
    m_boxes.push_back(box);
}

void GeometryRenderer::SetBillboardTexture(const Qe::TexturePtr& texture, const glm::ivec2& size,
                                           const glm::ivec2& anchor)
{
    m_billboardTexture = texture;
    m_billboardRectangle = glm::ivec4(size, anchor);
}

void GeometryRenderer::EmitStrip(std::vector<int32_t>& indices)
{
    const int32_t end = int32_t(m_vertices.size());
    for (int32_t i = m_vertexMark; i + 1 < end; ++i)
    {
        indices.push_back(i);
        indices.push_back(i + 1);
    }
}

void GeometryRenderer::EmitEach(std::vector<int32_t>& indices)
{
    for (int32_t i = m_vertexMark; i < int32_t(m_vertices.size()); ++i)
        indices.push_back(i);
}

void GeometryRenderer::EmitPoints()
{
    EmitEach(m_pointIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitLines()
{
    EmitStrip(m_lineIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitCylinders()
{
    EmitStrip(m_cylinderIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitLinesWithPoints()
{
    EmitStrip(m_lineIndices);
    EmitEach(m_pointIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitSWCSpheres()
{
    EmitEach(m_swcSphereIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitSWCCylinders()
{
    EmitStrip(m_swcCylinderIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitSWCSpheresWithCylinders()
{
    EmitStrip(m_swcCylinderIndices);
    EmitEach(m_swcSphereIndices);
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitRecords(std::vector<Billboard>& records)
{
    for (int32_t i = m_vertexMark; i < int32_t(m_vertices.size()); ++i)
        records.push_back({m_billboardRectangle, m_billboardTexture, i});
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitBillboards()
{
    EmitRecords(m_billboards);
}

void GeometryRenderer::EmitPlaneBillboards()
{
    EmitRecords(m_planeBillboards);
}

void GeometryRenderer::EmitRoundedBillboards()
{
    EmitRecords(m_roundedBillboards);
}

void GeometryRenderer::EmitAlphaBillboards(bool ignoreDepth)
{
    for (int32_t i = m_vertexMark; i < int32_t(m_vertices.size()); ++i)
        m_alphaBillboards.push_back(
            {ignoreDepth ? 1 : 0, m_billboardRectangle, m_billboardTexture, i});
    m_vertexMark = int32_t(m_vertices.size());
}

void GeometryRenderer::EmitBoxes()
{
    for (int32_t i = m_boxMark; i < int32_t(m_boxes.size()); ++i)
        m_boxIndices.push_back(i);
    m_boxMark = int32_t(m_boxes.size());
}

void GeometryRenderer::SetCutPlanes(const std::vector<glm::vec4>& planes, int count)
{
    m_cutPlaneCount = std::clamp(count, 0, int(m_cutPlanes.size()));
    if (planes.empty())
        return;
    const size_t copied = std::min({size_t(m_cutPlaneCount), planes.size(), m_cutPlanes.size()});
    std::copy_n(planes.begin(), copied, m_cutPlanes.begin());
}

void GeometryRenderer::MarkPersistentSWCGeometry()
{
    m_persistentSWCSphereCount = int32_t(m_swcSphereIndices.size());
    m_persistentSWCCylinderCount = int32_t(m_swcCylinderIndices.size());
}

void GeometryRenderer::Clear(bool keepPersistent)
{
    m_pointIndices.clear();
    m_lineIndices.clear();
    m_cylinderIndices.clear();
    m_boxIndices.clear();
    m_boxes.clear();
    m_billboards.clear();
    m_planeBillboards.clear();
    m_roundedBillboards.clear();
    m_alphaBillboards.clear();
    m_boxMark = 0;
    if (!keepPersistent)
    {
        m_vertices.clear();
        m_swcSphereIndices.clear();
        m_swcCylinderIndices.clear();
        m_vertexMark = 0;
        return;
    }
    m_swcSphereIndices.resize(
        std::min(m_swcSphereIndices.size(), size_t(m_persistentSWCSphereCount)));
    m_swcCylinderIndices.resize(
        std::min(m_swcCylinderIndices.size(), size_t(m_persistentSWCCylinderCount)));
    const int32_t kept = m_persistentSWCSphereCount + m_persistentSWCCylinderCount;
    m_vertices.resize(size_t(kept));
    m_vertexMark = kept;
}

void GeometryRenderer::EndFrame()
{
    RenderPass::EndFrame();
    m_vertices.clear();
    m_boxes.clear();
    m_pointIndices.clear();
    m_lineIndices.clear();
    m_cylinderIndices.clear();
    m_swcSphereIndices.clear();
    m_swcCylinderIndices.clear();
    m_boxIndices.clear();
    m_billboards.clear();
    m_planeBillboards.clear();
    m_roundedBillboards.clear();
    m_alphaBillboards.clear();
    m_vertexMark = 0;
    m_boxMark = 0;
}
