#include "foundation/meshset/MeshSet.h"

#include "foundation/meshset/MeshCatalog.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSetHost.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <algorithm>
#include <cfloat>

MeshSet::MeshSet(std::shared_ptr<MeshSetHost> host, bool isAttachedProjectSet)
    : m_planeDirections(kPlaneSlots, glm::vec4(0.0f)), m_planePoints(kPlaneSlots, glm::vec4(0.0f)),
      m_host(std::move(host)), m_isAttachedProjectSet(isAttachedProjectSet)
{
    auto& gl = OpenGL::Get();
    if (!gl.IsLoaded())
        return;
    ShaderCache& cache = ShaderCache::Instance();
    m_meshShader = cache.GetProgram("Mesh.fs", "Mesh.vs");
    m_highlightShader = cache.GetProgram("HighlightedSurface.fs", "HighlightedSurface.vs");
    m_editMeshShader = cache.GetComputeProgram("EditMesh.cs");
    GLuint counter = 0;
    gl.GenBuffers(1, &counter);
    m_paintCounterBuffer = counter;
    m_plainMeshShader = cache.GetProgramWithDefines("PLAIN_MESH", "Mesh.fs", "Mesh.vs", "");
    m_meshShader->Use();
    ShaderUniforms::SetInt(*m_meshShader, "u_texture", 10);
    for (Qe::Shader* program : {m_meshShader, m_plainMeshShader})
    {
        program->Use();
        // The float just above the square root of one half, as the lighting was tuned with.
        const float half = 0.70710683f;
        ShaderUniforms::SetVec3(*program, "u_sunDirection", glm::vec3(half, 0.0f, half));
        ShaderUniforms::SetVec3(*program, "u_sunLuminance", glm::vec3(0.7f));
        ShaderUniforms::SetVec3(*program, "u_skyLuminance", glm::vec3(0.3f));
        ShaderUniforms::SetFloat(*program, "u_rimlight", 0.0f);
    }
}

MeshSet::~MeshSet()
{
    auto& gl = OpenGL::Get();
    if (m_paintCounterBuffer != 0 && gl.IsLoaded())
    {
        const GLuint counter = m_paintCounterBuffer;
        gl.DeleteBuffers(1, &counter);
    }
}

void MeshSet::ReleaseGpu()
{
    auto& gl = OpenGL::Get();
    if (m_paintCounterBuffer != 0 && gl.IsLoaded())
    {
        const GLuint counter = m_paintCounterBuffer;
        gl.DeleteBuffers(1, &counter);
    }
    m_paintCounterBuffer = 0;
    std::vector<std::shared_ptr<SurfaceMesh>> meshes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        meshes = m_meshes;
    }
    for (const std::shared_ptr<SurfaceMesh>& mesh : meshes)
        mesh->ReleaseGpu();
}

// ---- Bookkeeping ----

void MeshSet::AnnounceMesh(const std::string& name, const MeshBounds& bounds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_storedBounds[name] = bounds;
    m_pendingMeshNames.push_back(name);
    m_boundsMin = glm::min(m_boundsMin, glm::min(bounds.min, bounds.max));
    m_boundsMax = glm::max(m_boundsMax, glm::max(bounds.min, bounds.max));
}

void MeshSet::AnnounceStoredMeshes(const std::vector<std::pair<std::string, MeshBounds>>& boxes)
{
    for (const auto& [key, bounds] : boxes)
    {
        const std::string name = MeshStoreKeys::NameOfKey(key);
        m_storedBounds[name] = bounds;
        m_boundsMin = glm::min(m_boundsMin, bounds.min);
        m_boundsMax = glm::max(m_boundsMax, bounds.max);
        m_pendingMeshNames.push_back(name);
    }
}

void MeshSet::AddPendingMeshName(const std::string& name)
{
    m_pendingMeshNames.push_back(name);
}

void MeshSet::AddMesh(const std::shared_ptr<SurfaceMesh>& mesh)
{
    if (!mesh)
        return;
    if (MeshCatalog* catalog = m_host ? m_host->GetMeshCatalog() : nullptr)
    {
        mesh->SetColor(catalog->GetMeshColor(mesh));
        mesh->SetOpacity(catalog->GetMeshOpacity(mesh));
        mesh->SetTagNames(catalog->GetMeshSpecificTags(mesh));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.push_back(mesh);
    m_meshesByName[mesh->GetName()] = mesh;
}

void MeshSet::MarkMeshLoaded(const std::string& name, bool isNew)
{
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_pendingMeshNames, name);
        if (isNew)
            ++m_newMeshCount;
        loaded = m_pendingMeshNames.empty();
    }
    if (!loaded)
        return;
    UpdateMeshOpacities();
    if (m_shareTransformsWhenLoaded)
    {
        if (MeshSession* session = m_host ? m_host->GetSession() : nullptr)
            for (const auto& mesh : m_meshes)
                session->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
        m_shareTransformsWhenLoaded = false;
    }
}

void MeshSet::RemoveMesh(const std::string& name)
{
    if (name.empty())
        return;
    const auto found = std::find_if(m_meshes.begin(), m_meshes.end(),
                                    [&name](const auto& mesh) { return mesh->GetName() == name; });
    if (found == m_meshes.end())
        return;
    if (MeshSession* session = m_host ? m_host->GetSession() : nullptr)
        session->UpdateMeshTransforms(name, glm::mat4(1.0f));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshesByName.erase(name);
    m_meshes.erase(found);
}

void MeshSet::RemoveLastMeshes()
{
    MeshCatalog* catalog = m_host ? m_host->GetCurrentMeshCatalog() : nullptr;
    if (catalog)
        catalog->ChangePendingTaskCount(+1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (m_newMeshCount > 0 && !m_meshes.empty())
        {
            const std::shared_ptr<SurfaceMesh> last = m_meshes.back();
            last->SetUnsaved(false);
            m_meshesByName.erase(last->GetName());
            m_meshes.pop_back();
            --m_newMeshCount;
        }
        m_newMeshCount = 0;
    }
    if (catalog)
    {
        catalog->ChangePendingTaskCount(-1);
        catalog->ClearNewMeshColors();
    }
}

void MeshSet::DecrementNewMeshCount()
{
    if (m_newMeshCount > 0)
        --m_newMeshCount;
}

std::vector<std::shared_ptr<SurfaceMesh>> MeshSet::GetMeshList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meshes;
}

std::shared_ptr<SurfaceMesh> MeshSet::GetMesh(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_meshesByName.find(name);
    return found == m_meshesByName.end() ? nullptr : found->second;
}

std::vector<std::string> MeshSet::GetPendingMeshNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingMeshNames;
}

bool MeshSet::HasMeshes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_meshes.empty() || !m_pendingMeshNames.empty();
}

std::shared_ptr<SurfaceMesh> MeshSet::GetFirstHighlightedMesh() const
{
    for (const auto& mesh : m_meshes)
        if (mesh->IsHighlighted())
            return mesh;
    return nullptr;
}

std::map<std::string, MeshBounds> MeshSet::GetStoredBounds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_storedBounds;
}

void MeshSet::UpdateMeshOpacities()
{
    MeshCatalog* catalog = m_host ? m_host->GetMeshCatalog() : nullptr;
    if (!catalog)
        return;
    for (const auto& mesh : GetMeshList())
        mesh->SetOpacity(catalog->GetMeshOpacity(mesh));
}

// ---- Transforms ----

void MeshSet::SetTransform(const glm::mat4& transform)
{
    m_transform = transform;
    if (MeshCatalog* catalog = m_host ? m_host->GetMeshCatalog() : nullptr)
        catalog->SaveMeshSetTransform(transform);
}

glm::mat4 MeshSet::GetSetMatrix() const
{
    const glm::mat4 w = m_host ? m_host->GetRoomPlacement() : glm::mat4(1.0f);
    return w * m_transform * m_baseTransform;
}

glm::mat4 MeshSet::GetMeshModelMatrix(const std::shared_ptr<SurfaceMesh>& mesh) const
{
    return m_worldSetTransform * mesh->GetTransform() * m_baseTransform;
}

void MeshSet::SaveMeshTransform(const glm::mat4& transform, const std::string& name)
{
    if (MeshCatalog* catalog = m_host ? m_host->GetMeshCatalog() : nullptr)
        catalog->SaveMeshTransform(transform, name);
}

void MeshSet::ShareMeshTransforms()
{
    if (MeshSession* session = m_host ? m_host->GetSession() : nullptr)
        for (const auto& mesh : GetMeshList())
            session->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
    if (!GetPendingMeshNames().empty())
        m_shareTransformsWhenLoaded = true;
}

// ---- Cut planes ----

void MeshSet::SetCutPlane(const glm::vec4& plane, int index)
{
    if (index < 0 || index >= kPlaneSlots)
        return;
    const glm::mat4 a = glm::inverse(m_transform * m_baseTransform);
    const glm::vec3 n(plane);
    const glm::vec4 v = a * glm::vec4(n, 0.0f);
    m_planePoints[size_t(index)] = a * glm::vec4(-plane.w * n, 1.0f);
    const float length = glm::length(v);
    m_planeDirections[size_t(index)] = length > 0.0f ? v / length : glm::vec4(0.0f);
}

// ---- Review ----

void MeshSet::SetMeshReviewMode(bool on)
{
    if (!m_host || !m_host->HasCurrentProject())
        return;
    m_isReviewMode = on;
    MeshCatalog* catalog = m_host->GetCurrentMeshCatalog();
    if (!catalog)
        return;
    for (const auto& [name, tag] : catalog->GetTags())
        if (tag && tag->grade == 0 && tag != m_reviewedTag)
            SetReviewedTag(tag);
}

bool MeshSet::NextReviewedTag()
{
    MeshCatalog* catalog =
        m_host && m_host->HasCurrentProject() ? m_host->GetCurrentMeshCatalog() : nullptr;
    if (!catalog)
        return false;
    for (const auto& [name, tag] : catalog->GetTags())
        if (tag && tag->grade == 0 && tag != m_reviewedTag)
        {
            m_reviewedTag = tag;
            return true;
        }
    return false;
}

void MeshSet::SetReviewedTagGrade(int grade)
{
    if (m_reviewedTag && !m_reviewedTag->name.empty())
        m_reviewedTag->grade = grade;
}

// ---- Painting, visibility, picking ----

void MeshSet::ResetPaint(const std::shared_ptr<SurfaceMesh>& mesh)
{
    if (mesh)
        mesh->DispatchPaint(m_editMeshShader, m_brush, m_paintCounterBuffer, true);
}

void MeshSet::ApplyRegionOfInterest()
{
    glm::vec3 min(0.0f), max(0.0f);
    const bool shown = m_host && m_host->GetRegionOfInterest(min, max);
    const glm::mat4 a = glm::inverse(m_transform * m_baseTransform);
    const glm::vec3 cornerA(a * glm::vec4(min, 1.0f));
    const glm::vec3 cornerB(a * glm::vec4(max, 1.0f));
    const bool bounded = min != glm::vec3(0.0f) || max != glm::vec3(0.0f);
    for (const auto& mesh : GetMeshList())
    {
        mesh->SetVisible(true);
        if (shown && bounded && mesh->IsOutsideBox(cornerA, cornerB))
            mesh->SetVisible(false);
    }
}

std::pair<float, std::shared_ptr<SurfaceMesh>> MeshSet::FindNearestMesh(const glm::vec3& origin,
                                                                        const glm::vec3& direction)
{
    float best = FLT_MAX;
    std::shared_ptr<SurfaceMesh> bestMesh;
    const glm::mat4 inverseBase = glm::inverse(m_baseTransform);
    for (const auto& mesh : m_meshes)
    {
        if (mesh->GetOpacity() == 0.0f || !mesh->IsVisible() ||
            (m_isReviewMode && !mesh->HasTag(m_reviewedTag)))
            continue;
        const glm::mat4 l = glm::inverse(GetMeshModelMatrix(mesh));
        const glm::vec3 o(l * glm::vec4(origin, 1.0f));
        const glm::vec3 d(l * glm::vec4(direction, 0.0f));
        const float t = mesh->ClosestHitDistance(o, d);
        if (t == FLT_MAX)
            continue;
        const glm::vec3 hit = o + t * d;
        const glm::vec3 cut(inverseBase * mesh->GetTransform() * m_baseTransform *
                            glm::vec4(hit, 1.0f));
        bool rejected = false;
        for (int i = 0; i < m_planeCount && i < kPlaneSlots && !rejected; ++i)
            rejected = glm::dot(cut - glm::vec3(m_planePoints[size_t(i)]),
                                glm::vec3(m_planeDirections[size_t(i)])) < 0.0f;
        if (t < best && !rejected)
        {
            best = t;
            bestMesh = mesh;
        }
    }
    return {best, bestMesh};
}

MeshBounds MeshSet::ComputeViewBounds() const
{
    MeshBounds box{glm::vec3(1e12f), glm::vec3(-1e24f)};
    for (const auto& mesh : GetMeshList())
    {
        const glm::mat4 n = m_transform * mesh->GetTransform() * m_baseTransform;
        const glm::vec3 c(n * glm::vec4(mesh->GetBoundsCenter(), 1.0f));
        const glm::vec3 h = mesh->GetBoundsHalfExtent();
        const float r = 1.733f * std::max({glm::length(glm::vec3(n[0]) * h.x),
                                           glm::length(glm::vec3(n[1]) * h.y),
                                           glm::length(glm::vec3(n[2]) * h.z)});
        box.min = glm::min(box.min, c - glm::vec3(r));
        box.max = glm::max(box.max, c + glm::vec3(r));
    }
    return box;
}
