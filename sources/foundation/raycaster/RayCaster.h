#pragma once
#include "common/VeApi.h"
#include "foundation/raycaster/RayCasterRecords.h"
#include "foundation/voxels/raster/Raster.h"

#include <atomic>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <vector>

class GeometryRenderer;
class RayCasterServices;
class UserGeometrySync;

// Measures a layer of porous material in a volume. A box-shaped frame (a matrix from
// frame coordinates [-1, 1]^3 to project space) is crossed by a square grid of parallel
// rays from its start face (frame y = +1) to its end face (y = -1); the volume renderer
// samples the intensity along every ray on the GPU and hands the profiles back
// (ProcessRayProfiles). The ray caster finds where each ray enters and leaves the
// material, builds the layer's two surfaces, measures its thickness and sorts the voxels
// inside it into solid and pore voxels (Compute). A measurement kept with its frame is a
// site; sites show their basis weight, thickness, porosity, density and capacity as a
// label and are exported as CSV with a picture.
//
// Each project owns one, made with its services; the project calls Update once per frame.
// Everything runs on the thread that owns the window and the GL context, except the
// worker that writes the exported picture and clears the export flag (atomic).
//
//   RayCaster caster(services);
//   caster.SetFrame(frame);
//   caster.SetPendingSite(true);
//   services->CastRays();   // ... the renderer calls ProcessRayProfiles, then Update
class VE_API RayCaster
{
public:
    // Without services: it measures what it is handed and draws, shares and exports nothing.
    RayCaster();
    explicit RayCaster(std::shared_ptr<RayCasterServices> services);
    ~RayCaster();
    RayCaster(const RayCaster&) = delete;
    RayCaster& operator=(const RayCaster&) = delete;

    void SetFrame(const glm::mat4& frame) { m_frame = frame; }
    glm::mat4 GetFrame() const { return m_frame; }
    void SetPendingFrame(bool pending, const glm::mat4& frame)
    {
        m_hasPendingFrame = pending;
        m_pendingFrame = frame;
    }
    bool HasPendingFrame() const { return m_hasPendingFrame; }
    glm::mat4 GetPendingFrame() const { return m_pendingFrame; }
    void SetPendingSite(bool pending) { m_pendingSite = pending; }
    bool GetPendingSite() const { return m_pendingSite; }
    // Fractions (near, far) of the ray length whose steps give the reference intensities
    // and the planes that bound the box of voxels read; detection runs again.
    void SetRayThresholds(const glm::vec2& thresholds);
    glm::vec2 GetRayThresholds() const { return m_rayThresholds; }
    void SetShowRays(bool show) { m_showRays = show; }
    bool GetShowRays() const { return m_showRays; }
    void SetSkipPreview(bool skip) { m_skipPreview = skip; }
    bool GetSkipPreview() const { return m_skipPreview; }
    void SetExportRequested(bool requested);
    bool GetExportRequested() const { return m_exportRequested->load(); }
    void SetMapMode(int mode) { m_mapMode = mode; }
    int GetMapMode() const { return m_mapMode; }
    void SetChangeFlags(bool first, bool second)
    {
        m_changeFlags[0] = first;
        m_changeFlags[1] = second;
    }
    std::pair<bool, bool> GetChangeFlags() const { return {m_changeFlags[0], m_changeFlags[1]}; }
    bool IsProfileValid() const { return m_profileValid; }
    std::vector<glm::vec4> GetProfileTexture() const { return m_profileTexture; }
    const std::vector<float>& GetAverageProfile() const { return m_averageProfile; }
    // The full lengths of the frame along its three axes.
    glm::vec3 GetFrameExtents() const;
    glm::vec2 GetRaysPerSide() const { return m_raysPerSide; }
    void SetRaysPerSide(const glm::vec2& rays) { m_raysPerSide = rays; }
    static float GetMaxRaysPerSide() { return 256.0f; }
    // About 0.8 rays per voxel of the sampled level across the frame's width, 1 to 256.
    void SetRaysPerSideFromVoxelSize(const glm::vec3& voxelSize);
    int GetSamplesPerRay() const { return m_samplesPerRay; }

    // The colour map the volume renderer shows instead of its palette when ready.
    bool IsColourMapReady() const;
    void UploadColourMapSlice();
    void SetColourMapRaster(const std::shared_ptr<Raster>& raster) { m_colourMapRaster = raster; }

    // Intake of the GPU pass: per ray (in ray index order) and step, the summed intensity,
    // a second value of the renderer's and the number of samples.
    void ProcessRayProfiles(const std::vector<std::vector<float>>& sums,
                            const std::vector<std::vector<float>>& seconds,
                            const std::vector<std::vector<float>>& counts);
    // Entry and exit depth of every ray, then the analysis when any ray has material.
    void DetectSurfaces();
    // Smooths the depths, re-frames, builds the surfaces, measures the thickness and sorts
    // the voxels of the frame's box into solid and pore voxels.
    void Compute();
    void ResetProfile();
    void StoreSiteResult();
    // The derived quantities of the current measurement as a labelled site with a handle.
    void AddSite(const glm::mat4& siteFrame);
    // The CSV file of all stored results under "RayCaster" in the documents, and the
    // picture of the view with the site numbers.
    void ExportCSV();
    void ClearSites();
    void RemoveSiteMarkers();

    // Draws a frame preview on the application's renderer (world space).
    void DrawFrame(const glm::mat4& frame, UserGeometrySync* recorder);
    void Update(float seconds);

    // Results.
    const std::vector<std::vector<float>>& GetRayProfiles() const { return m_rayProfiles; }
    const std::vector<std::vector<float>>& GetRaySampleCounts() const { return m_raySampleCounts; }
    const std::vector<std::vector<float>>& GetRaySecondValues() const { return m_raySecondValues; }
    const std::vector<glm::vec3>& GetRayResults() const { return m_rayResults; }
    const std::vector<glm::vec2>& GetRayGrid() const { return m_rayGrid; }
    RayCasterMeasurement GetMeasurement() const { return m_measurement; }
    glm::vec3 GetAverageNormal() const { return m_averageNormal; }
    const std::map<int, RayCasterSiteResult>& GetSiteResults() const { return m_siteResults; }
    const std::vector<RayCasterSite>& GetSites() const { return m_sites; }
    int GetSiteCount() const { return m_siteCount; }
    // The base path (under the documents) of the last export, without extension.
    const std::string& GetLastExportBase() const { return m_lastExportBase; }

    // For hosts and tests that hand the depths in themselves.
    void SetRayResults(const std::vector<glm::vec3>& results, const std::vector<glm::vec2>& grid)
    {
        m_rayResults = results;
        m_rayGrid = grid;
    }

private:
    bool IsMirrored() const;
    void SetBothChangeFlags() { m_changeFlags[0] = m_changeFlags[1] = true; }
    void FollowWorldState();
    void CastOnLaunch();
    void CastMirrored();
    void DrawFrameBox(GeometryRenderer* renderer, UserGeometrySync* recorder, const glm::mat4& m,
                      float size) const;
    void DrawRays(GeometryRenderer* renderer) const;
    void DrawSites();

    std::shared_ptr<RayCasterServices> m_services;
    bool m_changeFlags[2] = {false, false};
    glm::vec2 m_rayThresholds{0.0f, 1.0f};
    std::vector<glm::vec4> m_profileTexture;
    std::vector<float> m_averageProfile;
    std::vector<std::vector<float>> m_rayProfiles;
    std::vector<std::vector<float>> m_raySampleCounts;
    std::vector<std::vector<float>> m_raySecondValues;
    std::vector<glm::vec3> m_rayResults;
    std::vector<glm::vec2> m_rayGrid;
    std::shared_ptr<Raster> m_colourMapRaster;
    bool m_pendingSite = false;
    // Shared with the worker that writes the picture and clears it.
    std::shared_ptr<std::atomic<bool>> m_exportRequested =
        std::make_shared<std::atomic<bool>>(false);
    // The export of the current request has been written (the picture may be pending).
    bool m_exportDone = false;
    bool m_showRays = true;
    RayCasterMeasurement m_measurement;
    bool m_profileValid = false;
    bool m_profileUnprocessed = false;
    bool m_launchHandled = false;
    bool m_skipPreview = true;
    bool m_hasPendingFrame = false;
    glm::mat4 m_pendingFrame{1.0f};
    glm::vec3 m_averageNormal{0.0f};
    glm::mat4 m_frame{0.0f};
    glm::mat4 m_lastProjectTransform{1.0f};
    glm::vec2 m_raysPerSide{3.0f, 3.0f};
    int m_samplesPerRay = 256;
    unsigned m_colourMapTexture = 0;
    int m_mapMode = 0;
    std::map<int, RayCasterSiteResult> m_siteResults;
    std::vector<RayCasterSite> m_sites;
    int m_siteCount = 0;
    std::string m_lastExportBase;
};
