#include "projectfileio/Project.h"

#include "projectfileio/detail/BlockRecord.h"
#include "projectfileio/detail/FileFormat.h"
#include "projectfileio/detail/HistogramEstimate.h"
#include "projectfileio/detail/MaskBlocks.h"
#include "projectfileio/detail/ProjectImpl.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/file/CFile.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace ProjectIO
{
Project::Project(std::shared_ptr<ProjectImpl> impl) : m_impl(std::move(impl)) {}

void Project::Close()
{
    m_impl.reset();
}

ProjectStatus Project::GetStatus() const
{
    return m_impl ? m_impl->GetStatus() : PS_CLOSED;
}

void Project::Init(DataType dataType, Channels channels, const glm::ivec3& blockSize,
                   int frameCount, int pyramidHeight)
{
    if (m_impl)
    {
        m_impl->Init(dataType, channels, blockSize, frameCount, pyramidHeight);
    }
}

bool Project::AddBlock(Raster block, int frame, int path, MemoryReservation reservation, bool keep)
{
    return m_impl && m_impl->AddBlock(std::move(block), frame, path, std::move(reservation), keep);
}

bool Project::TakesUnfilledBlocks(uint64_t blockBytes) const
{
    return m_impl && m_impl->TakesUnfilledBlocks(blockBytes);
}

bool Project::AddUnfilledBlock(Raster block, int frame, int path, MemoryReservation reservation,
                               std::shared_ptr<const BlockFill> fill)
{
    return m_impl && fill &&
           m_impl->AddUnfilledBlock(std::move(block), frame, path, std::move(reservation),
                                    std::move(fill));
}

void Project::Wait()
{
    if (m_impl)
    {
        m_impl->Wait();
    }
}

void Project::FinilizeConversion()
{
    if (m_impl)
    {
        m_impl->FinilizeConversion();
    }
}

Raster Project::GetBlockSynchronous(int frame, int path, MemoryReservation reservation, bool keep)
{
    return m_impl ? m_impl->GetBlockSynchronous(frame, path, std::move(reservation), keep)
                  : Raster();
}

Raster Project::GetBlock(int frame, int block, bool request, std::function<bool()> stillWanted)
{
    return m_impl ? m_impl->GetBlock(frame, block, request, std::move(stillWanted)) : Raster();
}

Raster Project::GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                                 std::function<bool()> stillWanted)
{
    return m_impl
               ? m_impl->GetBlockWithMask(frame, block, maskEntry, request, std::move(stillWanted))
               : Raster();
}

bool Project::DoesBlockExist(int frame, int block) const
{
    return m_impl && m_impl->DoesBlockExist(frame, block);
}

glm::ivec3 Project::GetBlockSize() const
{
    return m_impl ? m_impl->GetBlockSize() : glm::ivec3(0);
}

int Project::GetPyramidHeight() const
{
    return m_impl ? m_impl->GetPyramidHeight() : 0;
}

int Project::GetFrameCount() const
{
    return m_impl ? m_impl->GetFrameCount() : 0;
}

int Project::GetTreeK() const
{
    return m_impl ? m_impl->GetTreeK() : 8;
}

DataType Project::GetDataType() const
{
    return m_impl ? m_impl->GetDataType() : UINT8;
}

Channels Project::GetChannelCount() const
{
    return m_impl ? m_impl->GetChannelCount() : Channels(0);
}

std::vector<std::string> Project::GetChannelNames() const
{
    return m_impl ? m_impl->GetChannelNames() : std::vector<std::string>();
}

glm::vec3 Project::GetVoxelSize() const
{
    return m_impl ? m_impl->GetVoxelSize() : glm::vec3(1.0f);
}

void Project::SetVoxelSize(float x, float y, float z)
{
    if (m_impl)
    {
        m_impl->SetVoxelSize(x, y, z);
    }
}

std::string Project::GetVoxelUnit() const
{
    return m_impl ? m_impl->GetVoxelUnit() : std::string();
}

glm::ivec3 Project::GetProjectDimensionsInUnitVoxels() const
{
    const glm::ivec3 block = GetBlockSize();
    const int scale = 1 << GetPyramidHeight();
    return glm::ivec3(block.x * scale, block.y * scale,
                      GetTreeK() == 4 ? block.z : block.z * scale);
}

glm::vec3 Project::GetProjectDimensions() const
{
    return GetVoxelSize() * glm::vec3(GetProjectDimensionsInUnitVoxels());
}

void Project::SetUnpaddedImageDimensions(const glm::ivec3& dimensions)
{
    if (m_impl)
    {
        m_impl->SetUnpaddedImageDimensions(dimensions);
    }
}

glm::ivec3 Project::GetUnpaddedImageDimensions() const
{
    return m_impl ? m_impl->GetUnpaddedImageDimensions() : glm::ivec3(0);
}

MemoryReserver Project::GetReserver() const
{
    return m_impl ? m_impl->GetReserver() : MemoryReserver([] {}, [] {});
}

void Project::SetMinCacheSize(uint64_t bytes)
{
    if (m_impl)
    {
        m_impl->SetMinCacheSize(bytes);
    }
}

uint64_t Project::GetCacheSize() const
{
    return m_impl ? m_impl->GetCacheSize() : 0;
}

uint64_t Project::GetMaxCacheSize() const
{
    return m_impl ? m_impl->GetMaxCacheSize() : 0;
}

void Project::SetCacheSize(uint64_t bytes)
{
    if (m_impl)
    {
        m_impl->SetCacheSize(bytes);
    }
}

DBAccessor Project::GetDBAccessor() const
{
    return m_impl ? m_impl->GetDBAccessor() : DBAccessor();
}

std::string Project::GetCurrentExperiment() const
{
    return m_impl ? m_impl->GetCurrentExperiment() : std::string("default");
}

std::string Project::GetProjectName() const
{
    return GetPathToVegFile().stem().string();
}

std::string Project::GetProjectCreationTime() const
{
    return m_impl ? m_impl->GetProjectCreationTime() : std::string();
}

std::string Project::GetProjectHash() const
{
    return m_impl ? m_impl->GetProjectHash() : std::string();
}

uint16_t Project::GetMedianFilterSize() const
{
    return m_impl ? m_impl->GetMedianFilterSize() : 0;
}

std::filesystem::path Project::GetPathToVegFile() const
{
    return m_impl ? m_impl->GetPathToVegFile() : std::filesystem::path();
}

std::filesystem::path Project::GetPathToVekFile() const
{
    const std::filesystem::path container = GetPathToVegFile();
    return container.empty() ? container : MaskBlocks::PathFor(container, GetCurrentExperiment());
}

std::string Project::GetCitation() const
{
    return m_impl ? m_impl->GetCitation() : std::string();
}

glm::mat4 Project::GetSWCTransform() const
{
    return m_impl ? m_impl->GetSWCTransform() : glm::mat4(1.0f);
}

glm::mat4 Project::GetNIfTIAffine() const
{
    return m_impl ? m_impl->GetNIfTIAffine() : glm::mat4(0.0f);
}

glm::vec4 Project::GetDCMBiasAndScale() const
{
    return m_impl ? m_impl->GetDCMBiasAndScale() : glm::vec4(0.0f);
}

uint64_t Project::GetTotalGrayLevelEstimate(int channel) const
{
    return m_impl ? m_impl->GetTotalGrayLevelEstimate(channel) : 0;
}

float Project::GetGrayLevelDensityRatio() const
{
    return m_impl ? m_impl->GetGrayLevelDensityRatio() : 0.0f;
}

float Project::GetSampleWeight() const
{
    return m_impl ? m_impl->GetSampleWeight() : 0.0f;
}

bool Project::GetUseDensityRatio() const
{
    return m_impl ? m_impl->GetUseDensityRatio() : false;
}

std::string Project::GetBlockHash() const
{
    return m_impl ? m_impl->GetBlockHash() : std::string();
}

std::string Project::CreateBlockHash()
{
    return m_impl ? m_impl->CreateBlockHash() : std::string();
}

std::vector<glm::vec4> Project::EstimateHistogram()
{
    if (!m_impl || GetStatus() == PS_CLOSED)
    {
        return std::vector<glm::vec4>(256, glm::vec4(0.0f));
    }
    std::vector<glm::vec4> bins = EstimateProjectHistogram(*m_impl);
    const bool sampled = std::any_of(bins.begin(), bins.end(),
                                     [](const glm::vec4& bin) { return bin != glm::vec4(0.0f); });
    if (sampled)
    {
        m_impl->GetDBAccessor().SetValue("estimatedHistogram", bins);
    }
    return bins;
}

Raster Project::GetMaskBlockRaster(int frame, int block)
{
    return m_impl ? m_impl->GetMaskBlockRaster(frame, block) : Raster();
}

std::vector<std::string> Project::GetMaskNamesByIDs(const std::string& experiment,
                                                    const std::vector<uint16_t>& ids) const
{
    return m_impl ? m_impl->GetMaskNamesByIDs(experiment, ids) : std::vector<std::string>();
}

std::vector<int32_t> Project::GetRoiIDList() const
{
    return m_impl ? m_impl->GetRoiIDList() : std::vector<int32_t>();
}

glm::vec3 Project::GetMinROIPoint(const std::string& experiment, int32_t id)
{
    return m_impl ? m_impl->GetMinROIPoint(experiment, id) : glm::vec3(0.0f);
}

glm::vec3 Project::GetMaxROIPoint(const std::string& experiment, int32_t id)
{
    return m_impl ? m_impl->GetMaxROIPoint(experiment, id) : glm::vec3(0.0f);
}

std::vector<std::string> Project::GetPDBs(const std::string& experiment) const
{
    return m_impl ? m_impl->GetPDBs(experiment) : std::vector<std::string>();
}

bool Project::SetPDB(const std::string& experiment, const std::string& name,
                     const glm::mat4& matrix)
{
    return m_impl ? m_impl->SetPDB(experiment, name, matrix) : false;
}

bool Project::DeletePDB(const std::string& experiment, const std::string& name)
{
    return m_impl ? m_impl->DeletePDB(experiment, name) : false;
}

bool Project::EmbedPDBs(const std::string& experiment)
{
    return m_impl ? m_impl->EmbedPDBs(experiment) : false;
}

bool Project::UseExperiment(const std::string& experiment)
{
    return m_impl ? m_impl->UseExperiment(experiment) : false;
}

bool Project::ImportMultivariateDataCSV(const std::string& experiment, const std::string& path)
{
    return m_impl ? m_impl->ImportMultivariateDataCSV(experiment, path) : false;
}

int32_t Project::GetNumberOfMVDPoints(const std::string& experiment)
{
    return m_impl ? m_impl->GetNumberOfMVDPoints(experiment) : 0;
}

bool Project::ExportMeshReviewJSON(const std::string& experiment, const std::string& path)
{
    return m_impl ? m_impl->ExportMeshReviewJSON(experiment, path) : false;
}

bool Project::ImportMeshReviewJSON(const std::string& experiment, const std::string& path)
{
    return m_impl ? m_impl->ImportMeshReviewJSON(experiment, path) : false;
}

int32_t Project::GetNumberOfReviewedMeshes(const std::string& experiment)
{
    return m_impl ? m_impl->GetNumberOfReviewedMeshes(experiment) : 0;
}

bool Project::DeleteMeshReview(const std::string& experiment)
{
    return m_impl ? m_impl->DeleteMeshReview(experiment) : false;
}

bool Project::DeleteMultivariateData(const std::string& experiment)
{
    return m_impl ? m_impl->DeleteMultivariateData(experiment) : false;
}

bool Project::CreateLabel(const std::string& experiment, const std::string& text)
{
    return m_impl ? m_impl->CreateLabel(experiment, text) : false;
}

bool Project::DeleteLabel(const std::string& experiment, const std::string& text)
{
    return m_impl ? m_impl->DeleteLabel(experiment, text) : false;
}

void Project::SetGrayLevelDensityRatio(float ratio)
{
    if (m_impl)
    {
        m_impl->SetGrayLevelDensityRatio(ratio);
    }
}

void Project::ApplyAbsorptionModel()
{
    if (m_impl)
    {
        m_impl->ApplyAbsorptionModel();
    }
}

void Project::ApplyMIPModel()
{
    if (m_impl)
    {
        m_impl->ApplyMIPModel();
    }
}

void Project::ApplyWindowDefaults(const std::string& text)
{
    if (m_impl)
    {
        m_impl->ApplyWindowDefaults(text);
    }
}

void Project::ApplyContrastDefaults(const std::string& text)
{
    if (m_impl)
    {
        m_impl->ApplyContrastDefaults(text);
    }
}

void Project::DeleteMaskBlocks(const std::vector<int>& blocks, int frame)
{
    if (m_impl)
    {
        m_impl->DeleteMaskBlocks(blocks, frame);
    }
}

void Project::DeleteAllMaskBlocks()
{
    if (m_impl)
    {
        m_impl->DeleteAllMaskBlocks();
    }
}

void Project::RenameMask(const std::string& experiment, const std::string& name, uint16_t id)
{
    if (m_impl)
    {
        m_impl->RenameMask(experiment, name, id);
    }
}

void Project::ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids)
{
    if (m_impl)
    {
        m_impl->ResetMaskNames(experiment, ids);
    }
}

void Project::RemoveMaskNameAndTagsByID(uint16_t id)
{
    if (m_impl)
    {
        m_impl->RemoveMaskNameAndTagsByID(id);
    }
}

std::vector<uint16_t> Project::GetAllMaskIDs(const std::string& experimentSuffix) const
{
    const std::filesystem::path container = GetPathToVegFile();
    if (container.empty())
    {
        return {};
    }
    const std::filesystem::path path =
        container.parent_path() / (container.stem().string() + experimentSuffix + ".vek");
    Qe::FileHandle file(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
    if (!file.Valid())
    {
        return {};
    }
    // Only the trailer and entry 0 of the index are needed.
    const uint64_t size = file.GetSize();
    uint64_t indexOffset = 0;
    uint32_t tag = 0;
    int32_t capacity = 0;
    uint64_t entry = 0;
    BlockRecord record;
    try
    {
        if (size < IO_HEADER_SIZE + 32)
        {
            return {};
        }
        file.Seek(size - 12);
        if (!file.ReadUInt64(indexOffset) || !file.ReadUInt(tag) || tag != IO_INDEX_TABLE_DONE ||
            indexOffset > size - 32)
        {
            return {};
        }
        file.Seek(indexOffset);
        if (!file.ReadInt(capacity) || capacity < 1)
        {
            return {};
        }
        file.Seek(indexOffset + 12);
        if (!file.ReadUInt64(entry) || entry <= 1 || entry >= indexOffset)
        {
            return {};
        }
        file.Seek(entry);
        if (!record.ReadHeader(file) || !record.ReadBody(file))
        {
            return {};
        }
    }
    catch (const std::exception&)
    {
        return {};
    }
    VEASSERT(record.frame == 0, "Time point %d is not valid", record.frame);
    VEASSERT(record.block == 0, "Block path %d is not valid", record.block);
    if (record.frame != 0 || record.block != 0)
    {
        return {};
    }
    std::bitset<65536> seen;
    const uint8_t* body = record.body.get();
    for (int64_t i = 0; i + 1 < record.bodySize; i += 2)
    {
        seen.set(uint16_t(body[i] | (body[i + 1] << 8)));
    }
    std::vector<uint16_t> ids;
    for (uint32_t id = 1; id < 65536; ++id)
    {
        if (seen.test(id))
        {
            ids.push_back(uint16_t(id));
        }
    }
    return ids;
}

void Project::UpdateMaskColorMap(const std::string& experiment, const std::vector<uint16_t>& ids,
                                 const std::vector<glm::ivec4>& colors, bool create)
{
    if (m_impl)
    {
        m_impl->UpdateMaskColorMap(experiment, ids, colors, create);
    }
}
} // namespace ProjectIO
