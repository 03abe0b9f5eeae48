#include "foundation/voxels/readers/combined/CombinedVolumeReader.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/combined/CombinedReaderServices.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>

namespace
{
int ElementBytes(ProjectIO::DataType type)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        return 1;
    case ProjectIO::UINT16:
        return 2;
    case ProjectIO::UINT32:
        return 4;
    default:
        return 0; // float volumes are not combined
    }
}

uint32_t Load(const uint8_t* at, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, at, size_t(bytes));
    return v;
}

// The larger of v and what the element holds, in the element's width.
void StoreMax(uint8_t* at, uint32_t v, int bytes)
{
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
    v &= mask;
    if (v > Load(at, bytes))
        std::memcpy(at, &v, size_t(bytes));
}

void SetReserverLimits(std::array<ProjectIO::Project, 2>& projects, uint64_t bytes)
{
    if (bytes == 0)
        return; // the system did not answer: keep the limits
    for (ProjectIO::Project& p : projects)
        p.GetReserver().SetLimit(size_t(bytes));
}
} // namespace

CombinedVolumeReader::CombinedVolumeReader(CombinedReaderServices* core)
{
    BaseProject* boundBase = core ? core->GetProject() : nullptr;
    VoxelProject* bound = boundBase ? boundBase->ToVoxelProject() : nullptr;
    VoxelProject* attached = core ? core->GetAttachedProject() : nullptr;
    auto* first = bound
                      ? dynamic_cast<UserCoordinateFrameTransformation*>(bound->GetTransformation())
                      : nullptr;
    auto* second =
        attached ? dynamic_cast<UserCoordinateFrameTransformation*>(attached->GetTransformation())
                 : nullptr;
    if (!first || !second)
    {
        VE_LOG_ERROR("A combined volume needs a bound and an attached project");
        return;
    }
    Build({bound->GetPathToProjectFile(), *first}, {attached->GetPathToProjectFile(), *second});
}

CombinedVolumeReader::CombinedVolumeReader(const Input& first, const Input& second)
{
    Build(first, second);
}

CombinedVolumeReader::~CombinedVolumeReader()
{
    SetReserverLimits(m_projects, GetMemoryStatus().totalPhysical / 4);
    m_frameCache.clear();
}

void CombinedVolumeReader::Build(const Input& first, const Input& second)
{
    const Input* inputs[2] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        m_projects[i] = ProjectIO::OpenProject(inputs[i]->path);
        m_transformations[i] = inputs[i]->transformation;
    }
    if (!Usable())
    {
        VE_LOG_ERROR("A combined volume cannot be made: a project did not open");
        return;
    }
    for (int i = 0; i < 2; ++i)
        m_drivers[i].Init(m_projects[i], &m_transformations[i], nullptr, nullptr, nullptr, i == 1);

    float magnitude = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        const UserCoordinateFrameTransformation& t = m_transformations[i];
        t.GetBoundingBox(m_boxMin[i], m_boxMax[i]);
        for (int corner = 0; corner < 8; ++corner)
        {
            const glm::vec3 p((corner & 1) ? m_boxMax[i].x : m_boxMin[i].x,
                              (corner & 2) ? m_boxMax[i].y : m_boxMin[i].y,
                              (corner & 4) ? m_boxMax[i].z : m_boxMin[i].z);
            const glm::vec3 w = t.TransformPoint(p);
            m_min = glm::min(m_min, w);
            m_max = glm::max(m_max, w);
        }
        m_voxelSize[i] = m_projects[i].GetVoxelSize();
        magnitude = std::max(magnitude, glm::length((m_boxMax[i] - m_boxMin[i]) / m_voxelSize[i]));
        m_inverse[i] = t.GetInverseTransform();
    }
    m_direction = glm::abs(m_max - m_min) / glm::length(m_max - m_min);
    SetSampleMagnitude(magnitude);
    SetReserverLimits(m_projects, GetMemoryStatus().availablePhysical / 6);
}

bool CombinedVolumeReader::Usable() const
{
    return m_projects[0].GetStatus() != ProjectIO::PS_CLOSED &&
           m_projects[1].GetStatus() != ProjectIO::PS_CLOSED;
}

void CombinedVolumeReader::SetSampleMagnitude(float magnitude)
{
    m_magnitude = magnitude;
    m_step = (m_max - m_min) / (magnitude * m_direction);
}

glm::ivec3 CombinedVolumeReader::GetSize() const
{
    if (!Usable())
        return glm::ivec3(0);
    const glm::vec3 size = glm::trunc(m_magnitude * m_direction);
    return glm::ivec3(size);
}

int CombinedVolumeReader::GetFrameCount() const
{
    return Usable() ? std::max(m_projects[0].GetFrameCount(), m_projects[1].GetFrameCount()) : 0;
}

ProjectIO::DataType CombinedVolumeReader::GetDataType() const
{
    return std::max(m_projects[0].GetDataType(), m_projects[1].GetDataType());
}

ProjectIO::Channels CombinedVolumeReader::GetChannelsCount() const
{
    if (!Usable())
        return ProjectIO::SingleChannel;
    const int c1 = int(m_projects[0].GetChannelCount()), c2 = int(m_projects[1].GetChannelCount());
    return ProjectIO::Channels(m_stitch ? std::max(c1, c2) : c1 + c2);
}

Raster CombinedVolumeReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const ProjectIO::DataType type = GetDataType();
    const int channels = int(GetChannelsCount());
    Raster result = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(channels)), size);
    const int bytes = ElementBytes(type);
    if (!Usable() || !result.Valid() || bytes == 0)
        return result;
    const int c1 = int(m_projects[0].GetChannelCount());
    const int total = c1 + int(m_projects[1].GetChannelCount());
    const int combinedFrames = GetFrameCount();
    const Raster::DataType cacheType =
        ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::SingleChannel);

    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            uint8_t* row = result.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x)
            {
                const glm::vec3 p = m_min + (glm::vec3(x, y, z) + glm::vec3(offset)) * m_step;
                for (int i = 0; i < total; ++i)
                {
                    const int source = i < c1 ? 0 : 1;
                    const int local = i < c1 ? i : i - c1;
                    const int slot = m_stitch ? local : i;
                    uint8_t* element =
                        row + (size_t(x) * size_t(channels) + size_t(slot)) * size_t(bytes);
                    const int lastFrame = m_projects[source].GetFrameCount() - 1;
                    if (frame > lastFrame)
                    {
                        auto cached = m_frameCache.find(slot);
                        if (cached != m_frameCache.end() && cached->second.Valid() &&
                            cached->second.GetSize() == size)
                            StoreMax(element,
                                     Load(cached->second.GetScanLinePtr(y, z, true) +
                                              size_t(x) * size_t(bytes),
                                          bytes),
                                     bytes);
                        continue;
                    }
                    const glm::vec3 q(m_inverse[source] * glm::vec4(p, 1.0f));
                    if (!(glm::all(glm::lessThan(m_boxMin[source], q)) &&
                          glm::all(glm::lessThan(q, m_boxMax[source]))))
                        continue;
                    const uint32_t v = uint32_t(m_drivers[source].GetValueAtPosition(
                        frame, local, q / m_voxelSize[source]));
                    StoreMax(element, v, bytes);
                    if (frame == lastFrame && combinedFrames > lastFrame + 1)
                    {
                        Raster& cache = m_frameCache[slot];
                        if (!cache.Valid() || cache.GetSize() != size)
                            cache = Raster::ConstructEmpty(cacheType, size);
                        StoreMax(cache.GetScanLinePtr(y, z, true) + size_t(x) * size_t(bytes), v,
                                 bytes);
                    }
                }
            }
        }
    return result;
}
