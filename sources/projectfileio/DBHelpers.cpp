#include "projectfileio/DBHelpers.h"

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
