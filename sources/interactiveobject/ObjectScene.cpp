#include "interactiveobject/ObjectScene.h"

void ObjectScene::AddObject(const InteractiveObjectPtr& object, const std::string& group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_groups[group].push_back(object);
}

void ObjectScene::AddObjects(const std::vector<InteractiveObjectPtr>& objects,
                             const std::string& group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<InteractiveObjectPtr>& entries = m_groups[group];
    entries.insert(entries.end(), objects.begin(), objects.end());
}

bool ObjectScene::RemoveObject(const InteractiveObjectPtr& object, const std::string& group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        return false;
    std::vector<InteractiveObjectPtr>& entries = found->second;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i] == object)
        {
            entries[i] = std::move(entries.back());
            entries.pop_back();
            return true;
        }
    }
    return false;
}

void ObjectScene::ClearGroup(const std::string& group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    if (found != m_groups.end())
        found->second.clear();
}

InteractiveObjectPtr ObjectScene::GetClosestObject(const glm::vec3& point, float tolerance) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    InteractiveObjectPtr best;
    float bestDistance = 1000000.0f;
    int32_t bestPriority = 0;
    for (const auto& group : m_groups)
    {
        for (const InteractiveObjectPtr& object : group.second)
        {
            if (!object || !object->GetEnabled() || !object->Contains(point, tolerance))
                continue;
            const float distance = glm::distance(point, object->GetPosition());
            // Priority first, then distance, so that the order of the groups never decides.
            const int32_t priority = object->GetGrabPriority();
            if (!best || priority > bestPriority ||
                (priority == bestPriority && distance < bestDistance))
            {
                best = object;
                bestDistance = distance;
                bestPriority = priority;
            }
        }
    }
    return best;
}

void ObjectScene::RemoveUnreferenced()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& group : m_groups)
    {
        std::vector<InteractiveObjectPtr>& entries = group.second;
        size_t i = 0;
        while (i < entries.size())
        {
            if (entries[i].use_count() <= 1)
            {
                entries[i] = std::move(entries.back());
                entries.pop_back();
            }
            else
            {
                ++i;
            }
        }
    }
}

std::vector<InteractiveObjectPtr> ObjectScene::GetGroup(const std::string& group) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    return found == m_groups.end() ? std::vector<InteractiveObjectPtr>() : found->second;
}
