#include "foundation/decoratortoolmanager/DecoratorToolManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/decoratortoolmanager/DecoratorServices.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>

namespace
{
const glm::ivec4 kSelectedColor(255, 255, 255, 255);

glm::vec4 Point(const glm::vec3& p)
{
    return glm::vec4(p, 1.0f);
}

// A record in its stored form under experiment::prefix<id>.
template <typename Record>
void StoreRecord(ProjectIO::DBAccessor& db, const char* prefix, const Record& stored)
{
    std::string key;
    if (db.FormKey(prefix + std::to_string(stored.id), key))
        db.PutRaw(key, ProjectIO::DBAccessor::Encode(stored));
}
// The id a new mark takes: the next one, unless a record holds it already (the ids ran
// out at the largest, or a stored counter is stale), then the smallest one none holds.
template <typename Record> int32_t FreeId(const std::vector<Record>& records, int32_t next)
{
    std::set<int32_t> used;
    for (const Record& record : records)
        used.insert(record.id);
    if (used.count(next) == 0)
        return next;
    int32_t id = 0;
    while (used.count(id) != 0)
        ++id;
    return id;
}
} // namespace

DecoratorToolManager::DecoratorToolManager() = default;
DecoratorToolManager::~DecoratorToolManager() = default;

void DecoratorToolManager::InjectServices(std::shared_ptr<DecoratorServices> services)
{
    m_services = std::move(services);
}

bool DecoratorToolManager::IsStoreGuarded() const
{
    return ConfigManager::GetBoolVariable("demoMode") ||
           (m_services && m_services->IsActiveState());
}

glm::vec3 DecoratorToolManager::GetVoxelSize() const
{
    return ReadDBVoxelSize(m_db);
}

DecoratorToolManager::Arrow DecoratorToolManager::ToStored(Arrow arrow, const glm::vec3& voxelSize)
{
    arrow.a = Point(glm::vec3(arrow.a) / voxelSize);
    arrow.b = Point(glm::vec3(arrow.b) / voxelSize);
    arrow.length = glm::distance(glm::vec3(arrow.a), glm::vec3(arrow.b));
    return arrow;
}

DecoratorToolManager::Box DecoratorToolManager::ToStored(Box box, const glm::vec3& voxelSize)
{
    box.min = Point(glm::vec3(box.min) / voxelSize);
    box.max = Point(glm::vec3(box.max) / voxelSize);
    return box;
}

void DecoratorToolManager::PushArrow(glm::vec4 a, glm::vec4 b, float radius, glm::ivec4 color)
{
    Arrow arrow;
    arrow.a = a;
    arrow.b = b;
    arrow.threshold_along = glm::vec2(0.0f, 1.0f);
    arrow.color = color;
    arrow.alternativeColor = kSelectedColor;
    arrow.length = glm::distance(glm::vec3(a), glm::vec3(b));
    arrow.aRadius = 0.001f;
    arrow.bRadius = radius;
    arrow.id = FreeId(m_arrows, m_next_arrow_id);
    m_arrow_count += 1;
    m_next_arrow_id = arrow.id < INT32_MAX ? arrow.id + 1 : arrow.id;
    m_arrows.push_back(arrow);
    if (!IsStoreGuarded())
        StoreRecord(m_db, "arrowDecorations::", ToStored(arrow, GetVoxelSize()));
    PublishArrows();
}

void DecoratorToolManager::PushBox(glm::vec4 p, glm::vec4 q, float edgeRadius, glm::ivec4 color)
{
    Box box;
    box.min = Point(glm::min(glm::vec3(p), glm::vec3(q)));
    box.max = Point(glm::max(glm::vec3(p), glm::vec3(q)));
    box.color = color;
    box.alternativeColor = kSelectedColor;
    box.edgeRadius = edgeRadius;
    box.id = FreeId(m_boxes, m_next_box_id);
    m_box_count += 1;
    m_next_box_id = box.id < INT32_MAX ? box.id + 1 : box.id;
    m_boxes.push_back(box);
    if (!IsStoreGuarded())
        StoreRecord(m_db, "boxDecorations::", ToStored(box, GetVoxelSize()));
    PublishBoxes();
}

void DecoratorToolManager::SelectArrow(glm::vec4 point)
{
    const glm::vec3 p(point);
    for (Arrow& arrow : m_arrows)
    {
        const glm::vec3 a(arrow.a), b(arrow.b);
        const float l = arrow.length;
        // An arrow of no length gives a position that is not a number, which no
        // comparison passes.
        const float t = glm::dot(b - a, p - a) / (l * l);
        if (!(arrow.threshold_along.x <= t) || t > arrow.threshold_along.y)
            continue;
        const float distance = glm::length(glm::cross(p - a, b - a)) / l;
        if (distance <= arrow.bRadius)
            arrow.isSelected = true;
    }
}

void DecoratorToolManager::SelectBox(glm::vec4 point)
{
    for (Box& box : m_boxes)
        if (box.min.x <= point.x && point.x <= box.max.x && box.min.y <= point.y &&
            point.y <= box.max.y && box.min.z <= point.z && point.z <= box.max.z)
            box.isSelected = true;
}

void DecoratorToolManager::UnselectAll()
{
    for (Arrow& arrow : m_arrows)
        arrow.isSelected = false;
    for (Box& box : m_boxes)
        box.isSelected = false;
}

namespace
{
// Removes the selected records of a list, keeping the order of the others, and deletes
// the store key of each when the store may be written. Returns how many went.
template <typename Record>
int32_t RemoveSelected(std::vector<Record>& records, ProjectIO::DBAccessor& db, const char* prefix,
                       bool writeStore)
{
    int32_t removed = 0;
    for (const Record& record : records)
        if (record.isSelected)
        {
            ++removed;
            if (writeStore)
                db.Delete(prefix + std::to_string(record.id));
        }
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const Record& record) { return record.isSelected; }),
                  records.end());
    return removed;
}
} // namespace

void DecoratorToolManager::DeleteSelectedArrows()
{
    m_arrow_count -= RemoveSelected(m_arrows, m_db, "arrowDecorations::", !IsStoreGuarded());
    PublishArrows();
}

void DecoratorToolManager::DeleteSelectedBoxes()
{
    m_box_count -= RemoveSelected(m_boxes, m_db, "boxDecorations::", !IsStoreGuarded());
    PublishBoxes();
}

void DecoratorToolManager::ClearArrows()
{
    m_arrows.clear();
    m_arrow_count = 0;
    m_next_arrow_id = 0;
    PublishArrows();
    if (!IsStoreGuarded())
        m_db.DeletePrefix("arrowDecorations::");
}

void DecoratorToolManager::ClearBoxes()
{
    m_boxes.clear();
    m_box_count = 0;
    m_next_box_id = 0;
    PublishBoxes();
    if (!IsStoreGuarded())
        m_db.DeletePrefix("boxDecorations::");
}

void DecoratorToolManager::PublishArrows()
{
    if (!IsStoreGuarded())
    {
        WriteDBInt(m_db, "m_arrow_count", m_arrow_count);
        WriteDBInt(m_db, "m_next_arrow_id", m_next_arrow_id);
    }
    if (m_services)
        m_services->UpdateArrowDecorations(m_arrows);
}

void DecoratorToolManager::PublishBoxes()
{
    if (!IsStoreGuarded())
    {
        WriteDBInt(m_db, "m_box_count", m_box_count);
        WriteDBInt(m_db, "m_next_box_id", m_next_box_id);
    }
    if (m_services)
        m_services->UpdateBoxDecorations(m_boxes);
}
