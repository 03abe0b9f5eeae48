#include "foundation/raycaster/RayCaster.h"

#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr int kProfileTexels = 256;
// A mirrored cast waits this many renderer frames for the pass before it gives up, so
// that a volume whose blocks never arrive cannot hold the frame thread for good.
constexpr int kMaxSynchronousFrames = 600;

int RoundHalfAway(float v)
{
    return int(std::round(v));
}
} // namespace

RayCaster::RayCaster() : RayCaster(nullptr) {}

RayCaster::RayCaster(std::shared_ptr<RayCasterServices> services)
    : m_services(std::move(services)), m_profileTexture(size_t(kProfileTexels), glm::vec4(0.0f)),
      m_averageProfile(256, 0.0f), m_rayProfiles(1, std::vector<float>(256, 0.0f))
{
    auto& gl = OpenGL::Get();
    if (gl.GenTextures)
        gl.GenTextures(1, &m_colourMapTexture);
}

RayCaster::~RayCaster()
{
    RemoveSiteMarkers();
    if (m_services)
        m_services->UpdateRayCasterTransform(glm::mat4(1.0f));
    auto& gl = OpenGL::Get();
    if (m_colourMapTexture && gl.DeleteTextures)
        gl.DeleteTextures(1, &m_colourMapTexture);
}

void RayCaster::SetRayThresholds(const glm::vec2& thresholds)
{
    m_rayThresholds = thresholds;
    m_profileUnprocessed = true;
}

void RayCaster::SetExportRequested(bool requested)
{
    if (requested && !m_exportRequested->load())
        m_exportDone = false;
    *m_exportRequested = requested;
}

glm::vec3 RayCaster::GetFrameExtents() const
{
    return 2.0f * glm::vec3(glm::length(glm::vec3(m_frame[0])), glm::length(glm::vec3(m_frame[1])),
                            glm::length(glm::vec3(m_frame[2])));
}

void RayCaster::SetRaysPerSideFromVoxelSize(const glm::vec3& voxelSize)
{
    const glm::vec3 a = 2.0f * glm::vec3(m_frame[0]) / voxelSize;
    float n = std::round(0.8f * glm::length(a));
    if (!std::isfinite(n))
        n = 1.0f;
    m_raysPerSide = glm::vec2(std::clamp(n, 1.0f, GetMaxRaysPerSide()));
}

bool RayCaster::IsColourMapReady() const
{
    return m_profileValid && m_colourMapRaster && m_colourMapRaster->GetData() && m_mapMode != 3;
}

void RayCaster::UploadColourMapSlice()
{
    if (!IsColourMapReady())
        return;
    const glm::ivec3 size = m_colourMapRaster->GetSize();
    if (m_mapMode < 0 || m_mapMode >= size.z)
        return;
    auto& gl = OpenGL::Get();
    gl.ActiveTexture(GL_TEXTURE5);
    gl.BindTexture(GL_TEXTURE_2D, m_colourMapTexture);
    const size_t offset = size_t(m_colourMapRaster->GetBytesPerVoxel()) * size_t(m_mapMode) *
                          size_t(size.x) * size_t(size.y);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  m_colourMapRaster->GetData() + offset);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
}

void RayCaster::ProcessRayProfiles(const std::vector<std::vector<float>>& sums,
                                   const std::vector<std::vector<float>>& seconds,
                                   const std::vector<std::vector<float>>& counts)
{
    if (sums.empty() || sums[0].empty())
    {
        VE_LOG_WARNING("The ray caster received no rays from the volume renderer");
        return;
    }
    const size_t m = sums[0].size();
    const size_t rays = sums.size();
    m_samplesPerRay = int(m);
    // Every ray gets m steps; a shorter or missing series of the renderer reads as zeros.
    auto shaped = [&](const std::vector<std::vector<float>>& in)
    {
        std::vector<std::vector<float>> out(rays, std::vector<float>(m, 0.0f));
        for (size_t r = 0; r < rays && r < in.size(); ++r)
            std::copy_n(in[r].begin(), std::min(m, in[r].size()), out[r].begin());
        return out;
    };
    m_rayProfiles = shaped(sums);
    m_raySampleCounts = shaped(counts);
    m_raySecondValues = shaped(seconds);

    m_averageProfile.assign(m, 0.0f);
    std::vector<double> total(m, 0.0), average(m, 0.0);
    for (size_t r = 0; r < rays; ++r)
    {
        std::vector<float>& profile = m_rayProfiles[r];
        std::vector<float>& count = m_raySampleCounts[r];
        for (size_t s = 0; s < m; ++s)
        {
            total[s] += count[s];
            average[s] += profile[s];
            if (count[s] != 0.0f)
            {
                profile[s] = count[s] > 0.0f ? profile[s] / count[s] : 0.0f;
            }
            else if (s > 0)
            {
                count[s] = 1.0f;
                profile[s] = profile[s - 1];
            }
        }
    }

    m_profileTexture.assign(size_t(kProfileTexels), glm::vec4(0.0f));
    float maximum = 0.0f;
    for (size_t s = 0; s < m; ++s)
    {
        const float p = total[s] > 0.0 ? float(average[s] / total[s]) : 0.0f;
        m_averageProfile[s] = p;
        const size_t texel =
            std::min(size_t(std::round(double(s) * 255.0 / double(m))), size_t(kProfileTexels - 1));
        m_profileTexture[texel] = glm::vec4(p);
        maximum = std::max(maximum, p);
    }
    if (maximum > 0.0f)
        for (glm::vec4& texel : m_profileTexture)
            texel /= maximum;
    m_profileValid = true;
    m_profileUnprocessed = true;
    // Both hands' menus show the new profile.
    SetBothChangeFlags();

    const int n = int(std::sqrt(double(rays)));
    m_rayGrid.clear();
    m_rayGrid.reserve(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            m_rayGrid.emplace_back((float(k) + 0.5f) / float(n) * 2.0f - 1.0f,
                                   (float(j) + 0.5f) / float(n) * 2.0f - 1.0f);
}

void RayCaster::DetectSurfaces()
{
    m_rayResults.clear();
    // A cast that finds no layer measures nothing, rather than what the last one did.
    m_measurement = RayCasterMeasurement();
    const int m = m_samplesPerRay;
    const int a =
        std::clamp(RoundHalfAway(float(m - 1) * m_rayThresholds.x), 0, std::max(m - 1, 0));
    const int b =
        std::clamp(RoundHalfAway(float(m - 1) * m_rayThresholds.y), 0, std::max(m - 1, 0));
    auto at = [&](int i)
    { return i >= 0 && size_t(i) < m_averageProfile.size() ? m_averageProfile[size_t(i)] : 0.0f; };
    float startReference = 0.0f, endReference = 0.0f;
    if (at(a) > 0.0f)
        startReference = at(a);
    else
        for (int i = a + 1; i <= b - 1; ++i)
            if (at(i) > 0.0f)
            {
                startReference = at(i);
                break;
            }
    if (at(b) > 0.0f)
        endReference = at(b);
    else
        for (int i = b - 1; i >= a + 1; --i)
            if (at(i) > 0.0f)
            {
                endReference = at(i);
                break;
            }

    const int n = int(std::sqrt(double(m_rayProfiles.size())));
    const size_t rays = size_t(n) * size_t(n);
    m_rayResults.reserve(rays);
    bool material = false;
    for (size_t r = 0; r < rays; ++r)
    {
        const std::vector<float>& p = m_rayProfiles[r];
        const int steps = std::min(m, int(p.size()));
        int entry = -1, exit = -1;
        for (int i = 0; i < steps && (entry < 0 || exit < 0); ++i)
        {
            if (entry < 0 && p[size_t(i)] > 0.1f * startReference)
                entry = i;
            if (exit < 0 && p[size_t(steps - 1 - i)] > 0.1f * endReference)
                exit = steps - 1 - i;
        }
        if (entry > exit)
            entry = exit = (a + b) / 2;
        const glm::vec3 result(1.0f - 2.0f / float(m) * (float(entry) + 0.5f),
                               1.0f - float(2 * exit + 1) / float(m), 0.0f);
        material = material || result.x != result.y;
        m_rayResults.push_back(result);
    }
    m_profileUnprocessed = false;
    if (material)
        Compute();
    else
        VE_LOG_WARNING("The ray caster found no material along its %zu rays: nothing is measured",
                       rays);
}

void RayCaster::ResetProfile()
{
    m_profileTexture.assign(size_t(kProfileTexels), glm::vec4(0.0f));
    m_profileValid = false;
    m_profileUnprocessed = false;
    m_frame = glm::mat4(0.0f);
}

void RayCaster::StoreSiteResult()
{
    if (!m_pendingSite)
        return;
    RayCasterSiteResult result;
    result.averageThickness = m_measurement.averageThickness;
    result.layerMeanGray = float(m_measurement.layerMeanGray);
    result.porosity = m_measurement.porosity;
    result.sampleGraySum = m_measurement.sampleGraySum;
    result.crossSectionArea = m_measurement.crossSectionArea;
    result.layerVoxelCount = m_measurement.layerVoxelCount;
    result.layerGraySum = m_measurement.layerGraySum;
    result.frame = m_frame;
    m_siteResults.emplace(m_siteCount, result);
    ++m_siteCount;
    m_pendingSite = false;
    ResetProfile();
    SetBothChangeFlags();
}

void RayCaster::ClearSites()
{
    if (m_services)
        m_services->UpdateRayCasterTransform(glm::mat4(1.0f));
    m_siteResults.clear();
    m_siteCount = 0;
}

void RayCaster::RemoveSiteMarkers()
{
    ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr;
    for (RayCasterSite& site : m_sites)
        if (site.marker && scene)
            scene->RemoveObject(site.marker, "Default");
    m_sites.clear();
}

bool RayCaster::IsMirrored() const
{
    return m_services &&
           (m_services->GetMultiplayerState() == 2 || m_services->GetNarrationState() == 2);
}

void RayCaster::Update(float /*seconds*/)
{
    const bool project = m_services && m_services->HasCurrentProject();
    if (m_profileValid)
    {
        if (project && !m_exportRequested->load())
        {
            DrawFrame(m_frame, nullptr);
            if (m_profileUnprocessed)
            {
                DetectSurfaces();
                if (m_skipPreview && !IsMirrored())
                {
                    if (m_services->GetMultiplayerState() == 3)
                        m_services->UpdateIsRayCasterSaved(true);
                    const glm::mat4 frame = m_frame;
                    const bool pending = m_pendingSite;
                    StoreSiteResult();
                    if (pending)
                        AddSite(frame);
                    ResetProfile();
                    SetBothChangeFlags();
                }
            }
            if (m_showRays && m_profileValid)
                DrawRays(m_services->GetFrontRenderer());
        }
        else
        {
            ResetProfile();
        }
    }
    // One export per request: the picture worker clears the request once it is written.
    if (m_exportRequested->load() && !m_exportDone)
        ExportCSV();
    if (IsMirrored())
        FollowWorldState();
    if (!m_launchHandled)
    {
        if (!IsMirrored() && m_services && ConfigManager::GetBoolVariable("rayCastOnLaunch"))
            CastOnLaunch();
        m_launchHandled = true;
    }
    if (GeometryRenderer* front = m_services ? m_services->GetFrontRenderer() : nullptr)
        for (const auto& [key, result] : m_siteResults)
            DrawFrameBox(front, nullptr, result.frame, 0.003f);
    DrawSites();
}

void RayCaster::FollowWorldState()
{
    glm::mat4 shared(1.0f);
    bool saved = false;
    if (!m_services->ReadWorldState(shared, saved))
        return;
    if (shared == glm::mat4(1.0f))
    {
        m_siteResults.clear();
        RemoveSiteMarkers();
        m_siteCount = 0;
        ResetProfile();
        SetBothChangeFlags();
    }
    else if (shared != m_frame &&
             (m_siteResults.empty() || m_siteResults.rbegin()->second.frame != shared) &&
             !m_hasPendingFrame)
    {
        m_frame = shared;
        if (!m_services->HasAttachedProject() && m_services->HasCurrentProject())
            CastMirrored();
    }
    if (saved && m_pendingSite)
    {
        const bool pending = m_pendingSite;
        StoreSiteResult();
        if (pending)
            AddSite(shared);
        ResetProfile();
        SetBothChangeFlags();
    }
}

void RayCaster::CastMirrored()
{
    m_pendingSite = true;
    const int32_t maxLevel = ConfigManager::GetIntVariable("maxLevel");
    ConfigManager::SetIntVariable("maxLevel", 1);
    const bool delivered = m_services->CastRaysSynchronously(kMaxSynchronousFrames);
    ConfigManager::SetIntVariable("maxLevel", maxLevel);
    if (delivered)
        DetectSurfaces();
    else
        VE_LOG_WARNING("The shared ray-caster frame was not measured: the volume renderer "
                       "delivered no intensities within %d frames",
                       kMaxSynchronousFrames);
    SetBothChangeFlags();
}

void RayCaster::CastOnLaunch()
{
    const RayCasterPlacement p = m_services->GetPlacement();
    const glm::vec3 c((p.boxMin.x + p.boxMax.x) / 2.0f, (p.boxMin.y + p.boxMax.y) / 2.0f,
                      (p.boxMax.z - p.boxMin.z) / 2.0f);
    const glm::vec3 size = p.boxMax - p.boxMin;
    glm::mat4 r(1.0f);
    r[1] = glm::vec4(0, 0, 1, 0);
    r[2] = glm::vec4(0, -1, 0, 0);
    glm::mat4 y = r * p.inverse * p.positionRotation;
    y[3] = glm::vec4(c, 1.0f);
    const float w = std::min(p.scaleVector.x * 0.5f * p.scale * size.x,
                             p.scaleVector.y * 0.5f * p.scale * size.y);
    const float h = p.scaleVector.z * 0.5f * p.scale * size.z;
    m_frame = y * glm::scale(glm::mat4(1.0f), glm::vec3(w, h, w)) *
              glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, 0.0f));
    m_pendingSite = true;
    m_services->CastRays();
    SetBothChangeFlags();
}
