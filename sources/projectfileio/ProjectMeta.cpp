#include "projectfileio/detail/ProjectMeta.h"

#include "projectfileio/DBHelpers.h"
#include "projectfileio/MultivariateDataLoader.h"
#include "qeframework/qeassert/VeAssert.h"
#include "sharedconstants/LabelPalette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <glm/common.hpp>
#include <glm/vec4.hpp>
#include <utility>

namespace ProjectIO
{
bool ProjectMeta::UseExperiment(const std::string& experiment)
{
    DBAccessor db = GetDBAccessor();
    const bool exists = db.HasDirectory(experiment);
    VEASSERT(exists, "Specified dbAccessor directory does not exist");
    if (!exists)
    {
        return false;
    }
    db.GetExperiment() = experiment;
    return true;
}

bool ProjectMeta::ImportMultivariateDataCSV(const std::string& experiment, const std::string& path)
{
    if (!UseExperiment(experiment))
    {
        return false;
    }
    DBAccessor db = GetDBAccessor();
    return MVD::Loader(db).IngestFromCSV(path, true) &&
           db.SetNamedValue<std::string>("mvdName", MVD::Loader::DataSetName(path));
}

int32_t ProjectMeta::GetNumberOfMVDPoints(const std::string& experiment)
{
    return UseExperiment(experiment) ? ReadDBInt(GetDBAccessor(), "mvdCount", 0) : 0;
}

bool ProjectMeta::DeleteMultivariateData(const std::string& experiment)
{
    if (!UseExperiment(experiment))
    {
        return false;
    }
    DBAccessor db = GetDBAccessor();
    const bool tables = db.DeletePrefix("multivariateData::");
    const bool name = db.Delete("mvdName");
    return db.Delete("mvdCount") && tables && name;
}

std::string ProjectMeta::GetCurrentExperiment() const
{
    return GetDBAccessor().GetExperiment();
}

glm::vec3 ProjectMeta::GetVoxelSize() const
{
    return ReadDBVec3(GetDBAccessor(), "voxelSize", GetFileVoxelSize());
}

bool ProjectMeta::SetVoxelSize(float x, float y, float z)
{
    DBAccessor db = GetDBAccessor();
    return WriteDBVec3(db, "voxelSize", glm::vec3(x, y, z));
}

std::string ProjectMeta::GetVoxelUnit() const
{
    return GetDBAccessor().GetValue<std::string>("voxelUnit", GetFileVoxelUnit());
}

glm::ivec3 ProjectMeta::GetUnpaddedImageDimensions() const
{
    return GetDBAccessor().GetValue<glm::ivec3>("unpaddedImageDimensions",
                                                GetFileImageDimensions());
}

bool ProjectMeta::SetUnpaddedImageDimensions(const glm::ivec3& dimensions)
{
    return GetDBAccessor().SetValue("unpaddedImageDimensions", dimensions);
}

std::string ProjectMeta::GetProjectCreationTime() const
{
    return GetDBAccessor().GetValue<std::string>("creationTimestamp", "");
}

std::string ProjectMeta::GetProjectHash() const
{
    return GetDBAccessor().GetValue<std::string>("projectHash", "");
}

uint16_t ProjectMeta::GetMedianFilterSize() const
{
    return GetDBAccessor().GetValue<uint16_t>("medianFilterSize", 0);
}

namespace
{
std::string IdText(int64_t id)
{
    return std::to_string(id);
}

// The stored region of interest, 28 bytes: int32 id, three floats min, three max.
bool ReadRoi(const DBAccessor& db, const std::string& key, int32_t& id, glm::vec3& min,
             glm::vec3& max)
{
    std::string bytes;
    if (!db.GetRaw(key, bytes) || bytes.size() < 28)
    {
        return false;
    }
    float corners[6];
    std::memcpy(&id, bytes.data(), 4);
    std::memcpy(corners, bytes.data() + 4, 24);
    min = glm::vec3(corners[0], corners[1], corners[2]);
    max = glm::vec3(corners[3], corners[4], corners[5]);
    return true;
}
} // namespace

glm::mat4 ProjectMeta::GetSWCTransform() const
{
    return GetDBAccessor().GetValue<glm::mat4>("SWCTransform", glm::mat4(1.0f));
}

glm::mat4 ProjectMeta::GetNIfTIAffine() const
{
    return GetDBAccessor().GetValue<glm::mat4>("NIfTIAffineTransform", glm::mat4(0.0f));
}

glm::vec4 ProjectMeta::GetDCMBiasAndScale() const
{
    return GetDBAccessor().GetValue<glm::vec4>("DCMBiasAndScale", glm::vec4(0.0f));
}

std::string ProjectMeta::GetCitation() const
{
    return GetDBAccessor().GetValue<std::string>("citation", "");
}

uint64_t ProjectMeta::GetTotalGrayLevelEstimate(int channel) const
{
    return GetDBAccessor().GetNamedValue<uint64_t>("estimatedGrayLevelCh" + IdText(channel + 1), 0);
}

float ProjectMeta::GetGrayLevelDensityRatio() const
{
    return GetDBAccessor().GetValue<float>("grayLevelDensityRatio", 0.0f);
}

bool ProjectMeta::SetGrayLevelDensityRatio(float ratio)
{
    return GetDBAccessor().SetValue("grayLevelDensityRatio", ratio);
}

float ProjectMeta::GetSampleWeight() const
{
    return GetDBAccessor().GetValue<float>("sampleWeight", 0.0f);
}

bool ProjectMeta::GetUseDensityRatio() const
{
    return GetDBAccessor().GetValue<bool>("useDensityRatio", false);
}

std::vector<std::string> ProjectMeta::GetMaskNamesByIDs(const std::string& experiment,
                                                        const std::vector<uint16_t>& ids) const
{
    const DBAccessor db = GetDBAccessor();
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (const uint16_t id : ids)
    {
        names.push_back(
            db.GetValue<std::string>(experiment + "::maskName::" + IdText(id), IdText(id)));
    }
    return names;
}

bool ProjectMeta::RenameMask(const std::string& experiment, const std::string& name, uint16_t id)
{
    return GetDBAccessor().SetValue(experiment + "::maskName::" + IdText(id), name);
}

void ProjectMeta::ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids)
{
    DBAccessor db = GetDBAccessor();
    for (const uint16_t id : ids)
    {
        db.DeleteRaw(experiment + "::maskName::" + IdText(id));
    }
}

void ProjectMeta::RemoveMaskNameAndTagsByID(uint16_t id)
{
    DBAccessor db = GetDBAccessor();
    db.Delete("maskName::" + IdText(id));
    db.Delete("maskTags::" + IdText(id));
}

std::vector<int32_t> ProjectMeta::GetRoiIDList() const
{
    const DBAccessor db = GetDBAccessor();
    std::string prefix;
    std::vector<int32_t> ids;
    if (!db.FormKey("roiMeta::", prefix))
    {
        return ids;
    }
    for (DBIterator it = db.Seek(prefix); it.Valid(); it.Next())
    {
        const std::string value = it.GetValue();
        int32_t id = 0;
        if (value.size() >= 28)
        {
            std::memcpy(&id, value.data(), 4);
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace
{
// The corners of a stored region of interest; both zero when the experiment or the record
// is missing.
std::pair<glm::vec3, glm::vec3> RoiCorners(ProjectMeta& meta, const std::string& experiment,
                                           int32_t id)
{
    int32_t stored = 0;
    glm::vec3 min(0.0f);
    glm::vec3 max(0.0f);
    if (!meta.UseExperiment(experiment) ||
        !ReadRoi(meta.GetDBAccessor(), experiment + "::roiMeta::" + IdText(id), stored, min, max))
    {
        return {glm::vec3(0.0f), glm::vec3(0.0f)};
    }
    return {min, max};
}
} // namespace

glm::vec3 ProjectMeta::GetMinROIPoint(const std::string& experiment, int32_t id)
{
    return RoiCorners(*this, experiment, id).first;
}

glm::vec3 ProjectMeta::GetMaxROIPoint(const std::string& experiment, int32_t id)
{
    return RoiCorners(*this, experiment, id).second;
}

std::vector<std::string> ProjectMeta::GetPDBs(const std::string& experiment) const
{
    const std::string prefix = experiment + "::pdb::";
    std::vector<std::string> names;
    for (DBIterator it = GetDBAccessor().Seek(prefix); it.Valid(); it.Next())
    {
        names.push_back(it.GetKey().substr(prefix.size()));
    }
    return names;
}

bool ProjectMeta::SetPDB(const std::string& experiment, const std::string& name,
                         const glm::mat4& matrix)
{
    DBAccessor db = GetDBAccessor();
    return db.HasDirectory(experiment) && db.SetValue(experiment + "::pdb::" + name, matrix);
}

bool ProjectMeta::DeletePDB(const std::string& experiment, const std::string& name)
{
    std::printf("%s\n", name.c_str());
    return GetDBAccessor().DeleteRaw(experiment + "::pdb::" + name);
}

bool ProjectMeta::CreateLabel(const std::string& experiment, const std::string& text)
{
    DBAccessor db = GetDBAccessor();
    const std::string prefix = experiment + "::labels::";
    for (const auto& [key, stored] : db.GetDirectoryValues<std::string>(prefix))
    {
        if (stored == text)
        {
            return true;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%TZ", &utc);
    return db.SetValue(prefix + stamp + text, text);
}

bool ProjectMeta::DeleteLabel(const std::string& experiment, const std::string& text)
{
    DBAccessor db = GetDBAccessor();
    bool found = false;
    for (const auto& [key, stored] : db.GetDirectoryValues<std::string>(experiment + "::labels::"))
    {
        if (stored == text)
        {
            found = db.DeleteRaw(key) || found;
        }
    }
    return found;
}

bool ProjectMeta::ApplyAbsorptionModel()
{
    return GetDBAccessor().SetValue<int32_t>("defaultOpticalModel", 1);
}

bool ProjectMeta::ApplyMIPModel()
{
    return GetDBAccessor().SetValue<int32_t>("defaultOpticalModel", 2);
}

bool ProjectMeta::ApplyWindowDefaults(const std::string& text)
{
    return GetDBAccessor().SetValue("windowDefaults", text);
}

bool ProjectMeta::ApplyContrastDefaults(const std::string& text)
{
    return GetDBAccessor().SetValue("contrastDefaults", text);
}

bool ProjectMeta::UpdateMaskColorMap(const std::string& experiment,
                                     const std::vector<uint16_t>& ids,
                                     const std::vector<glm::ivec4>& colors, bool create)
{
    DBAccessor db = GetDBAccessor();
    const std::string key = experiment + "::maskColorMap::1";
    const glm::ivec3 size(256, 256, 1);
    Raster map = db.GetValue<Raster>(key, Raster());
    if (!map.Valid() || map.GetDataType() != Raster::RGBA8 || map.GetSize() != size)
    {
        if (!create && colors.empty())
        {
            return false;
        }
        map = Raster::ConstructEmpty(Raster::RGBA8, size);
        uint8_t* texel = map.GetData();
        for (uint32_t id = 1; id < 65536; ++id)
        {
            const glm::ivec4 rgba = GetLabelColorIntRGBA(int(id));
            uint8_t* t = texel + 4 * id;
            for (int c = 0; c < 4; ++c)
            {
                t[c] = uint8_t(rgba[c]);
            }
        }
    }
    uint8_t* texel = map.GetData();
    for (size_t i = 0; i < ids.size() && i < colors.size(); ++i)
    {
        const glm::ivec4 c = glm::clamp(colors[i], glm::ivec4(0), glm::ivec4(255));
        uint8_t* t = texel + 4 * uint32_t(ids[i]);
        t[0] = uint8_t(c.r);
        t[1] = uint8_t(c.g);
        t[2] = uint8_t(c.b);
        t[3] = uint8_t(c.a);
    }
    return db.SetValue(key, map);
}

std::string ProjectMeta::GetBlockHash() const
{
    return GetDBAccessor().GetValue<std::string>("blockHash", "");
}
} // namespace ProjectIO
