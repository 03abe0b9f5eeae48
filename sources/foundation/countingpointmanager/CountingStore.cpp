#include "foundation/countingpointmanager/detail/CountingStore.h"

#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace CountingDetail
{
glm::vec3 ReadVoxelSize(const ProjectIO::DBAccessor& db)
{
    return ReadDBVoxelSize(db);
}

std::string PointPrefix(const ProjectIO::DBAccessor& db)
{
    std::string prefix;
    // The longest identifier with its sign is eleven characters.
    if (!db.FormKey(std::string(kPointsPrefix) + "-2147483648", prefix))
        return std::string();
    prefix.resize(prefix.size() - 11);
    return prefix;
}

void PointRecord(const std::string& prefix, const AnnotationRecords::ColorPoint& stored,
                 std::string& key, std::string& value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, stored.uniqueID).ptr;
    key.assign(prefix).append(digits, end);
    // The record's serialisation, written straight (imports write a million of them).
    static_assert(std::endian::native == std::endian::little);
    value.resize(20);
    std::memcpy(value.data(), &stored.position, 12);
    std::memcpy(value.data() + 12, &stored.color, 4);
    std::memcpy(value.data() + 16, &stored.uniqueID, 4);
}

std::pair<std::string, std::string> PointRecord(const std::string& prefix,
                                                const AnnotationRecords::ColorPoint& stored)
{
    std::pair<std::string, std::string> record;
    PointRecord(prefix, stored, record.first, record.second);
    return record;
}

std::pair<std::string, std::string> UniqueIDRecord(const ProjectIO::DBAccessor& db, int32_t id)
{
    std::string key;
    db.FormKey(kUniqueIDKey, key);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char((uint32_t(id) >> (8 * i)) & 0xFF);
    return {key, bytes};
}

std::vector<int32_t> DecimalKeyOrder(int32_t count)
{
    // A walk of the decimal digit tree: down to the first child while it exists, else on
    // to the next sibling, climbing first out of a node whose siblings are used up.
    std::vector<int32_t> order;
    if (count <= 0)
        return order;
    order.reserve(size_t(count));
    order.push_back(0);
    int64_t id = 1;
    while (id < count)
    {
        order.push_back(int32_t(id));
        if (id * 10 < count)
        {
            id *= 10;
            continue;
        }
        while (id % 10 == 9 || id + 1 >= count)
            id /= 10;
        if (id == 0)
            break;
        ++id;
    }
    return order;
}

bool WritePoint(ProjectIO::DBAccessor& db, const AnnotationRecords::ColorPoint& stored)
{
    std::string key;
    return db.FormKey(kPointsPrefix + std::to_string(stored.uniqueID), key) &&
           WriteDBColorPoint(db, key, stored);
}

bool DeletePoint(ProjectIO::DBAccessor& db, int32_t id)
{
    return db.Delete(kPointsPrefix + std::to_string(id));
}

std::vector<AnnotationRecords::ColorPoint> ReadStoredPoints(const ProjectIO::DBAccessor& db,
                                                            const glm::vec3& voxelSize)
{
    std::vector<AnnotationRecords::ColorPoint> points;
    std::string prefix;
    if (!db.FormKey(kPointsPrefix, prefix))
        return points;
    int damaged = 0;
    for (ProjectIO::DBIterator it = db.Seek(prefix); it.Valid(); it.Next())
    {
        if (it.IsValueEmpty())
            continue;
        AnnotationRecords::ColorPoint point;
        const std::string bytes = it.GetValue();
        if (bytes.size() != 20 || !ProjectIO::DBAccessor::Decode(bytes, point) ||
            !std::isfinite(point.position.x) || !std::isfinite(point.position.y) ||
            !std::isfinite(point.position.z))
        {
            if (damaged++ == 0)
                VE_LOG_WARNING("The counting point stored under %s is damaged (%zu bytes) and "
                               "left out",
                               it.GetKey().c_str(), bytes.size());
            continue;
        }
        point.position *= voxelSize;
        points.push_back(point);
    }
    if (damaged > 1)
        VE_LOG_WARNING("%d damaged counting points were left out", damaged);
    return points;
}

void MigrateOldPoints(ProjectIO::DBAccessor& db, const glm::vec3& voxelSize)
{
    std::string prefix;
    if (!db.FormKey(kOldPointsPrefix, prefix))
        return;
    const auto old = db.GetDirectoryValues<AnnotationRecords::ColorPoint>(prefix);
    if (old.empty())
        return;
    const std::string points = PointPrefix(db);
    if (points.empty())
        return;
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(old.size());
    for (auto [key, point] : old)
    {
        point.position /= voxelSize;
        records.push_back(PointRecord(points, point));
    }
    if (db.PutAll(records))
        db.DeletePrefix(kOldPointsPrefix);
}
} // namespace CountingDetail
