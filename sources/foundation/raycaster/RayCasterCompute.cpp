// The analysis of one cast: median-filtered depths, the user's frame again after a cast
// through an enlarged one, the layer's two surfaces, its thickness along the mean normal,
// and the solid and pore voxels of its middle three quarters.
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "foundation/raycaster/RayCasterUnits.h"
#include "foundation/raycaster/detail/LayerVoxels.h"
#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "qeframework/qescene/collision/MeshCollider.h"

#include <algorithm>
#include <cmath>

namespace
{
// The median of the values: element k / 2 of them sorted.
float Median(std::vector<float>& values)
{
    const auto middle = values.begin() + ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
} // namespace

void RayCaster::Compute()
{
    using LayerVoxels::Append;
    const int g = int(std::sqrt(double(m_rayResults.size())));
    if (g < 1 || m_rayGrid.size() < m_rayResults.size())
        return;
    ProjectIO::Project project = m_services ? m_services->GetProjectFile() : ProjectIO::Project();
    const bool open = project.GetStatus() != ProjectIO::PS_CLOSED;
    const int h = open ? int(project.GetMedianFilterSize()) / 2 : 0;

    // 1. Median filter of entry and exit depths over (2h + 1)^2 rays.
    if (h > 0 && g > 2 * h)
    {
        std::vector<glm::vec3> filtered = m_rayResults;
        std::vector<float> entries, exits;
        for (int j = h; j < g - h; ++j)
            for (int k = h; k < g - h; ++k)
            {
                entries.clear();
                exits.clear();
                for (int dj = -h; dj <= h; ++dj)
                    for (int dk = -h; dk <= h; ++dk)
                    {
                        const glm::vec3& r = m_rayResults[size_t((j + dj) * g + k + dk)];
                        entries.push_back(r.x);
                        exits.push_back(r.y);
                    }
                glm::vec3& out = filtered[size_t(j * g + k)];
                out.x = Median(entries);
                out.y = Median(exits);
            }
        m_rayResults.swap(filtered);
    }

    // 2. Back into the user's frame, without the rays the renderer added around it.
    int grid = g;
    if (m_hasPendingFrame)
    {
        const int c = h + 1;
        const glm::mat4 inverse = glm::inverse(m_pendingFrame);
        std::vector<glm::vec3> results;
        std::vector<glm::vec2> rayGrid;
        std::vector<std::vector<float>> profiles;
        for (int j = c; j < g - c; ++j)
            for (int k = c; k < g - c; ++k)
            {
                const size_t r = size_t(j * g + k);
                const glm::vec2 xz = m_rayGrid[r];
                const glm::vec4 e = inverse * m_frame * glm::vec4(xz.x, m_rayResults[r].x, xz.y, 1);
                const glm::vec4 x = inverse * m_frame * glm::vec4(xz.x, m_rayResults[r].y, xz.y, 1);
                results.emplace_back(e.y, x.y, 0.0f);
                rayGrid.emplace_back(e.x, e.z);
                profiles.push_back(r < m_rayProfiles.size() ? m_rayProfiles[r]
                                                            : std::vector<float>());
            }
        m_rayResults.swap(results);
        m_rayGrid.swap(rayGrid);
        m_rayProfiles.swap(profiles);
        grid = std::max(g - 2 * c, 0);
        m_frame = m_pendingFrame;
        m_hasPendingFrame = false;
        m_pendingFrame = glm::mat4(1.0f);
    }
    if (grid < 2)
    {
        VE_LOG_WARNING("The ray caster's layer is not measured: %d rays per side make no surface",
                       grid);
        return;
    }

    // 3. Surfaces and the mean normal of the entry surface.
    const size_t n = size_t(grid) * size_t(grid);
    std::vector<glm::vec3> entryPoints(n), exitPoints(n);
    for (size_t r = 0; r < n; ++r)
    {
        const glm::vec2 xz = m_rayGrid[r];
        entryPoints[r] = glm::vec3(m_frame * glm::vec4(xz.x, m_rayResults[r].x, xz.y, 1.0f));
        exitPoints[r] = glm::vec3(m_frame * glm::vec4(xz.x, m_rayResults[r].y, xz.y, 1.0f));
    }
    std::vector<int32_t> triangles;
    LayerVoxels::SurfaceTriangles(grid, triangles, 0);
    glm::dvec3 normalSum(0.0);
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        const glm::dvec3 a(entryPoints[size_t(triangles[t])]);
        const glm::dvec3 cross = glm::cross(glm::dvec3(entryPoints[size_t(triangles[t + 1])]) - a,
                                            glm::dvec3(entryPoints[size_t(triangles[t + 2])]) - a);
        const double length = glm::length(cross);
        if (length > 0.0)
            normalSum += cross / length;
    }
    if (!(glm::length(normalSum) > 0.0))
    {
        VE_LOG_WARNING("The ray caster's layer is not measured: its entry surface has no normal");
        return;
    }
    m_averageNormal = glm::vec3(glm::normalize(normalSum));

    // 4. Thickness: from each entry point along the normal to the exit surface.
    {
        std::vector<float> positions;
        positions.reserve(3 * n);
        for (const glm::vec3& p : exitPoints)
            Append(positions, p);
        std::vector<int32_t> indices = triangles;
        MeshCollider exitSurface;
        exitSurface.Build(positions, indices);
        double sum = 0.0;
        size_t hits = 0;
        float largest = 0.0f;
        for (size_t r = 0; r < n; ++r)
        {
            float distance = 0.0f;
            if (exitSurface.RaycastDistance(entryPoints[r], m_averageNormal, distance))
            {
                m_rayResults[r].y = distance;
                m_rayResults[r].z = 0.0f;
                sum += distance;
                ++hits;
                largest = std::max(largest, distance);
            }
            else
            {
                m_rayResults[r].z = -1.0f;
            }
        }
        if (hits == 0)
        {
            VE_LOG_WARNING("The ray caster's layer is not measured: no ray reaches its exit "
                           "surface");
            return;
        }
        m_measurement.averageThickness = float(sum / double(hits));
        for (glm::vec3& r : m_rayResults)
            if (r.z >= 0.0f && r.y > 0.0f)
                r.z = r.y / largest;
    }

    // 5. The closed sample mesh: both surfaces and four side walls.
    LayerVoxels::Meshes meshes;
    {
        std::vector<float> positions;
        std::vector<int32_t> indices;
        LayerVoxels::SampleMesh(grid, entryPoints, exitPoints, positions, indices);
        meshes.sample.Build(positions, indices);
    }

    // 6. The frame's box between the two threshold planes.
    const float a = 1.0f - 2.0f * m_rayThresholds.x;
    const float b = 1.0f - 2.0f * m_rayThresholds.y;
    glm::vec3 corners[8];
    {
        const glm::vec3 local[8] = {{-1, a, -1}, {1, a, -1}, {-1, a, 1}, {1, a, 1},
                                    {-1, b, -1}, {1, b, -1}, {-1, b, 1}, {1, b, 1}};
        std::vector<float> positions;
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = glm::vec3(m_frame * glm::vec4(local[i], 1.0f));
            Append(positions, corners[i]);
        }
        std::vector<int32_t> indices = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 0, 1, 4, 5, 4, 1,
                                        2, 3, 6, 7, 6, 3, 0, 2, 4, 6, 4, 2, 1, 3, 5, 7, 5, 3};
        meshes.box.Build(positions, indices);
    }

    // 7. Cross-section, square metres for a metric unit.
    const RayCasterUnit unit =
        open ? ParseRayCasterUnit(project.GetVoxelUnit()) : RayCasterUnit::Unknown;
    m_measurement.crossSectionArea =
        float(double(glm::length(corners[1] - corners[0])) *
              double(glm::length(corners[2] - corners[0])) * AreaFactor(unit));

    if (!open)
    {
        VE_LOG_WARNING("The ray caster's voxels are not classified: there is no open project");
        return;
    }
    LayerVoxels::Region region;
    region.voxelSize = project.GetVoxelSize();
    region.extent = project.GetProjectDimensions() / region.voxelSize;
    glm::vec3 low(1e30f), high(-1e30f);
    for (const glm::vec3& c : corners)
    {
        low = glm::min(low, c);
        high = glm::max(high, c);
    }
    region.lo = glm::floor(low / region.voxelSize + region.extent / 2.0f);
    region.hi = glm::ceil(high / region.voxelSize + region.extent / 2.0f);
    meshes.normal = m_averageNormal;
    meshes.thickness = m_measurement.averageThickness;
    meshes.tolerance = 1e-5f * glm::length(high - low);
    const LayerVoxels::Counts counts = LayerVoxels::Classify(project, region, meshes);
    m_measurement.sampleGraySum = counts.sampleSum;
    m_measurement.layerVoxelCount = double(counts.solid + counts.pore);
    m_measurement.layerGraySum = counts.solidSum;
    m_measurement.layerMeanGray = SafeQuotient(counts.solidSum, double(counts.solid + counts.pore));
    m_measurement.porosity =
        float(SafeQuotient(double(counts.pore), double(counts.solid + counts.pore)));
}
