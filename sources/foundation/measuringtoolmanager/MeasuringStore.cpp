#include "foundation/measuringtoolmanager/detail/MeasuringStore.h"

#include "projectfileio/DBHelpers.h"

#include <cmath>

namespace MeasuringDetail
{
std::string FullKey(const ProjectIO::DBAccessor& db, const std::string& name)
{
    std::string key;
    return db.FormKey(name, key) ? key : std::string();
}

glm::vec3 ReadVoxelSize(const ProjectIO::DBAccessor& db)
{
    return ReadDBVoxelSize(db);
}

int ParseNumber(const std::string& text, size_t from, size_t* rest)
{
    long long value = 0;
    size_t i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < 10)
        value = value * 10 + (text[i++] - '0');
    if (rest)
        *rest = i;
    if (i == from || value > 0x7fffffff || (i < text.size() && text[i] >= '0' && text[i] <= '9'))
        return 0;
    return int(value);
}
} // namespace MeasuringDetail
