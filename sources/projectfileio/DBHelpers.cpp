#include "projectfileio/DBHelpers.h"

#include "logging/Print.h"

#include <cmath>
#include <cstring>

int32_t ReadDBInt(const ProjectIO::DBAccessor& db, const char* name, const int32_t& defaultValue)
{
    std::string key;
    std::string bytes;
    if (!db.FormKey(name, key) || !db.GetRaw(key, bytes) || bytes.size() < sizeof(int32_t))
    {
        return defaultValue;
    }
    int32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

bool WriteDBInt(ProjectIO::DBAccessor& db, const char* name, int32_t value)
{
    std::string key;
    return db.FormKey(name, key) &&
           db.PutRaw(key, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
}

glm::vec3 ReadDBVec3(const ProjectIO::DBAccessor& db, const char* key,
                     const glm::vec3& defaultValue)
{
    std::string bytes;
    if (!db.GetRaw(key, bytes) || bytes.size() < 3 * sizeof(float))
    {
        return defaultValue;
    }
    float xyz[3];
    std::memcpy(xyz, bytes.data(), sizeof(xyz));
    return glm::vec3(xyz[0], xyz[1], xyz[2]);
}

bool WriteDBVec3(ProjectIO::DBAccessor& db, const char* key, const glm::vec3& value)
{
    const float xyz[3] = {value.x, value.y, value.z};
    return db.PutRaw(key, std::string(reinterpret_cast<const char*>(xyz), sizeof(xyz)));
}

glm::vec3 ReadDBVoxelSize(const ProjectIO::DBAccessor& db)
{
    const glm::vec3 size = ReadDBVec3(db, "voxelSize", glm::vec3(1.0f));
    const bool usable = size.x > 0.0f && size.y > 0.0f && size.z > 0.0f && std::isfinite(size.x) &&
                        std::isfinite(size.y) && std::isfinite(size.z);
    return usable ? size : glm::vec3(1.0f);
}

namespace
{
// The record under a complete key, or the default when it is absent or too short.
template <typename T>
T ReadRecord(const ProjectIO::DBAccessor& db, const std::string& key, const T& defaultValue)
{
    std::string bytes;
    if (!db.GetRaw(key, bytes))
    {
        return defaultValue;
    }
    T value{};
    if (!ProjectIO::DBAccessor::Decode(bytes, value))
    {
        VE_LOG_ERROR("The record stored under %s is damaged (%zu bytes); it is not used.",
                     key.c_str(), bytes.size());
        return defaultValue;
    }
    return value;
}

template <typename T>
bool WriteRecord(ProjectIO::DBAccessor& db, const std::string& key, const T& value)
{
    return db.PutRaw(key, ProjectIO::DBAccessor::Encode(value));
}
} // namespace

std::vector<glm::vec3> ReadDBVec3List(const ProjectIO::DBAccessor& db, const std::string& key,
                                      const std::vector<glm::vec3>& defaultValue)
{
    return ReadRecord(db, key, defaultValue);
}

bool WriteDBVec3List(ProjectIO::DBAccessor& db, const std::string& key,
                     const std::vector<glm::vec3>& value)
{
    return WriteRecord(db, key, value);
}

std::vector<glm::vec4> ReadDBVec4List(const ProjectIO::DBAccessor& db, const std::string& key,
                                      const std::vector<glm::vec4>& defaultValue)
{
    return ReadRecord(db, key, defaultValue);
}

AnnotationRecords::ProofSession
ReadDBProofSession(const ProjectIO::DBAccessor& db, const std::string& key,
                   const AnnotationRecords::ProofSession& defaultValue)
{
    return ReadRecord(db, key, defaultValue);
}

bool WriteDBProofSession(ProjectIO::DBAccessor& db, const std::string& key,
                         const AnnotationRecords::ProofSession& value)
{
    return WriteRecord(db, key, value);
}

bool WriteDBColorPoint(ProjectIO::DBAccessor& db, const std::string& key,
                       const AnnotationRecords::ColorPoint& value)
{
    return WriteRecord(db, key, value);
}

bool WriteDBArrow(ProjectIO::DBAccessor& db, const std::string& key,
                  const AnnotationRecords::Arrow& value)
{
    return WriteRecord(db, key, value);
}

bool WriteDBBox(ProjectIO::DBAccessor& db, const std::string& key,
                const AnnotationRecords::Box& value)
{
    return WriteRecord(db, key, value);
}

bool WriteDBAnchor(ProjectIO::DBAccessor& db, const std::string& key,
                   const AnnotationRecords::Anchor& value)
{
    return WriteRecord(db, key, value);
}

bool WriteDBAngleAnchor(ProjectIO::DBAccessor& db, const std::string& key,
                        const AnnotationRecords::AngleAnchor& value)
{
    return WriteRecord(db, key, value);
}
