#include "foundation/meshset/MeshCatalog.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/meshset/MeshSetHost.h"
#include "foundation/surfacemesh/SurfaceMesh.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/Frustum.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "sharedconstants/LabelPalette.h"

#include <algorithm>

namespace
{
// 0 opaque, 1 translucent, 2 invisible: the draw order's classes.
int OpacityClass(const SurfaceMesh& mesh)
{
    return mesh.GetOpacity() == 1.0f ? 0 : mesh.GetOpacity() == 0.0f ? 2 : 1;
}

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

void SetVec4Array(const Qe::Shader& program, const char* name, const std::vector<glm::vec4>& values)
{
    const UniformInfo info = program.GetUniform(name);
    if (info.location != -1)
        OpenGL::Get().Uniform4fv(info.location, GLsizei(values.size()), &values[0][0]);
}

glm::mat4 ViewProjectionOf(const Qe::Camera& camera)
{
    return camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix();
}
} // namespace

bool MeshSet::DrawsBefore(const SurfaceMesh& a, const SurfaceMesh& b)
{
    const int classA = OpacityClass(a), classB = OpacityClass(b);
    if (classA != classB)
        return classA < classB;
    if (classA == 0)
        return a.GetCenterDistanceSq() > b.GetCenterDistanceSq();
    if (classA == 1)
        return a.GetBoxDistanceSq() > b.GetBoxDistanceSq();
    return false;
}

void MeshSet::Update(GeometryRenderer* front, const glm::vec3& viewer, float seconds)
{
    const glm::mat4 w = m_host ? m_host->GetRoomPlacement() : glm::mat4(1.0f);
    m_worldSetTransform = w * m_transform;
    MeshSession* session = m_host ? m_host->GetSession() : nullptr;
    const bool following = session && session->IsFollowingShared();
    const std::map<std::string, glm::mat4> shared =
        following ? session->GetSharedMeshTransforms() : std::map<std::string, glm::mat4>();
    for (const auto& mesh : m_meshes)
    {
        mesh->UpdateViewDistances(viewer,
                                  m_worldSetTransform * mesh->GetTransform() * m_baseTransform);
        if (following)
        {
            const auto found = shared.find(mesh->GetName());
            const glm::mat4 s = found == shared.end() ? glm::mat4(1.0f) : found->second;
            if (s != mesh->GetTransform())
                mesh->SetTransform(s);
        }
        if (mesh->IsPaintRequested())
        {
            const glm::mat4 l = glm::inverse(GetMeshModelMatrix(mesh));
            const glm::vec3 centre(l * glm::vec4(glm::vec3(m_brush), 1.0f));
            const float radius = m_brush.w * glm::length(glm::vec3(l[0]));
            mesh->DispatchPaint(m_editMeshShader, glm::vec4(centre, radius), m_paintCounterBuffer,
                                false);
        }
    }
    if (m_isReviewMode && m_reviewedTag)
        m_reviewedTag->reviewTime += seconds;

    if (front)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        UserGeometrySync unshared;
        const glm::ivec4 colour(158, 43, 17, 255);
        for (const std::string& name : m_pendingMeshNames)
            if (const auto found = m_storedBounds.find(name); found != m_storedBounds.end())
                front->DrawBox(unshared, found->second.min, found->second.max,
                               m_transform * m_baseTransform, -1.0f, 0.002f, &colour);
    }

    if (m_meshes.size() < m_newMeshCount)
        m_newMeshCount = uint64_t(std::count_if(m_meshes.begin(), m_meshes.end(),
                                                [](const auto& m) { return m->IsUnsaved(); }));
    const auto end =
        m_meshes.end() - std::ptrdiff_t(std::min<uint64_t>(m_newMeshCount, m_meshes.size()));
    std::sort(m_meshes.begin(), end,
              [](const auto& a, const auto& b) { return DrawsBefore(*a, *b); });
}

void MeshSet::Render(const Qe::Camera* camera)
{
    if (!m_meshShader || !camera)
        return;
    // The camera drawn with now culls and projects, so that in stereo each eye uses its own
    // matrix; the highlight pass of the same eye stores the same one.
    m_viewProjection = ViewProjectionOf(*camera);
    DrawMeshes(m_viewProjection, camera->GetPosition());
}

void MeshSet::DrawMeshes(const glm::mat4& viewProjection, const glm::vec3& eye)
{
    auto& gl = OpenGL::Get();
    gl.Disable(GL_BLEND);
    if (ConfigManager::GetBoolVariable("renderMeshBackFaces"))
        gl.Disable(GL_CULL_FACE);
    else
        gl.Enable(GL_CULL_FACE);
    const glm::mat4 w = m_host ? m_host->GetRoomPlacement() : glm::mat4(1.0f);
    MeshSession* session = m_host ? m_host->GetSession() : nullptr;
    const float offset = session && session->IsFollowingShared()
                             ? session->GetSharedSurfaceCutOffset()
                             : ConfigManager::GetFloatVariable("surfaceCutOffset");
    const bool byLabel = ConfigManager::GetBoolVariable("colorMeshesByLabel");
    const float texLuminanceOff =
        ConfigManager::GetBoolVariable("meshTexLuminanceOn") ? 0.0f : 1.0f;
    const float specularOff = ConfigManager::GetBoolVariable("shinySurfaces") ? 0.0f : 1.0f;
    // The plain program (one colour, no texture, no active plane) when there is one. Both
    // programs light by the eye; the cut planes, vertex colours and texture, per frame and
    // per mesh, are the full program's only.
    Qe::Shader* plain =
        m_plainMeshShader && m_plainMeshShader->IsValid() ? m_plainMeshShader : nullptr;
    for (Qe::Shader* program : {plain, m_meshShader})
    {
        if (!program)
            continue;
        program->Use();
        ShaderUniforms::SetVec3(*program, "u_eyePosition", eye);
        ShaderUniforms::SetFloat(*program, "u_specularOff", specularOff);
    }
    Qe::Shader& full = *m_meshShader;
    ShaderUniforms::SetMat4(full, "u_meshSetTransform", w * m_transform * m_baseTransform);
    ShaderUniforms::SetFloat(full, "u_cutOffset",
                             (m_host ? m_host->GetRoomScale() : 1.0f) * offset);
    SetVec4Array(full, "u_planeDirections", m_planeDirections);
    SetVec4Array(full, "u_planePoints", m_planePoints);
    ShaderUniforms::SetInt(full, "u_planeCount", m_planeCount);
    ShaderUniforms::SetFloat(full, "u_texLuminanceOff", texLuminanceOff);
    Qe::Shader* inUse = m_meshShader;
    const Qe::Frustum frustum = Qe::Frustum::FromMatrix(viewProjection);
    const glm::mat4 inverseBase = glm::inverse(m_baseTransform);
    for (const auto& mesh : m_meshes)
    {
        // Shown before the view test: a mesh outside this view is shown all the same, or the
        // one-shot request would be spent without it.
        if (!m_isReviewMode && m_showAllOnNextRender)
            mesh->SetVisible(true);
        const MeshBounds box = mesh->GetWorldBoundingBox();
        if (!frustum.IntersectsBox(box.min, box.max))
            continue;
        const glm::mat4 model = GetMeshModelMatrix(mesh);
        Qe::Shader* program =
            plain && m_planeCount == 0 && !mesh->HasColors() && !mesh->HasTexture() ? plain
                                                                                    : m_meshShader;
        if (program != inUse)
        {
            program->Use();
            inUse = program;
        }
        Qe::Shader& shader = *program;
        if (m_isReviewMode)
        {
            if (!mesh->HasTag(m_reviewedTag))
                continue;
            glm::vec4 colour(0.0f, 0.0f, 0.7f, 1.0f);
            if (!byLabel)
            {
                const glm::vec3 c =
                    GetLabelColor(int32_t(uint32_t(Fnv1a64(mesh->GetName()) & 0xFFFFFFFFu)));
                colour = glm::vec4(c / 255.0f, mesh->GetOpacity());
            }
            ShaderUniforms::SetVec4(shader, "u_color", colour);
        }
        else
        {
            if (!mesh->IsVisible())
                continue;
            ShaderUniforms::SetVec4(shader, "u_color",
                                    glm::vec4(mesh->GetColor(), mesh->GetOpacity()));
        }
        ShaderUniforms::SetMat4(shader, "u_WVP", viewProjection * model);
        ShaderUniforms::SetMat4(shader, "u_W", model);
        if (program == m_meshShader)
        {
            ShaderUniforms::SetMat4(shader, "u_planeSpace",
                                    inverseBase * mesh->GetTransform() * m_baseTransform);
            ShaderUniforms::SetFloat(shader, "u_hasColor", mesh->HasColors() ? 1.0f : 0.0f);
            ShaderUniforms::SetFloat(shader, "u_hasTexture", mesh->HasTexture() ? 1.0f : 0.0f);
        }
        if (mesh->GetOpacity() != 1.0f)
        {
            gl.Enable(GL_BLEND);
            gl.BlendEquation(GL_FUNC_ADD);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl.DepthMask(GL_FALSE);
        }
        mesh->Draw(&shader);
    }
    m_showAllOnNextRender = false;
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
}

void MeshSet::DrawHighlighted(const Qe::Camera* camera)
{
    if (!m_highlightShader || !camera)
        return;
    auto& gl = OpenGL::Get();
    const glm::mat4 vp = ViewProjectionOf(*camera);
    m_viewProjection = vp;
    const Qe::Frustum frustum = Qe::Frustum::FromMatrix(vp);
    GLint depthFunction = GL_LESS;
    gl.GetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    gl.Disable(GL_CULL_FACE);
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_ALWAYS);
    Qe::Shader& shader = *m_highlightShader;
    shader.Use();
    ShaderUniforms::SetFloat(shader, "u_instanced", 0.0f);
    MeshCatalog* catalog = m_host ? m_host->GetMeshCatalog() : nullptr;
    for (const auto& mesh : m_meshes)
    {
        if (!mesh->IsHighlighted())
            continue;
        const MeshBounds box = mesh->GetWorldBoundingBox();
        if (!frustum.IntersectsBox(box.min, box.max))
            continue;
        ShaderUniforms::SetMat4(shader, "u_WVP", vp * GetMeshModelMatrix(mesh));
        ShaderUniforms::SetVec4(shader, "u_highlightColor", glm::vec4(1.0f, 0.6f, 0.02f, 1.0f));
        ShaderUniforms::SetFloat(shader, "u_mode", 1.0f);
        mesh->Draw(&shader);
        if (catalog && catalog->GetMeshOpacity(mesh) > 0.0f)
        {
            gl.DepthRange(1.0, 1.0);
            ShaderUniforms::SetFloat(shader, "u_mode", 0.0f);
            mesh->Draw(&shader);
            gl.DepthRange(0.0, 1.0);
        }
    }
    gl.DepthFunc(GLenum(depthFunction));
    gl.Disable(GL_BLEND);
    gl.Enable(GL_CULL_FACE);
}
