#include "foundation/cutplanemanager/CutPlaneManager.h"

#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"

#include <string>

const std::vector<glm::vec4>& CutPlaneManager::GetDefaultColors()
{
    static const std::vector<glm::vec4> colors = {
        {255, 51, 51, 255},  {0, 102, 0, 255},   {255, 153, 51, 255}, {255, 0, 255, 255},
        {255, 255, 51, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},    {255, 153, 204, 255},
        {0, 255, 255, 255},  {127, 0, 255, 255},
    };
    return colors;
}

CutPlaneManager::CutPlaneManager() : m_colors(GetDefaultColors()) {}

glm::vec4 CutPlaneManager::GetColor(int slot) const
{
    // Tools ask for slots they computed themselves; a slot past the list has no colour
    // of its own rather than one read from beyond it.
    if (slot < 0 || size_t(slot) >= m_colors.size())
        return glm::vec4(255.0f);
    return m_colors[size_t(slot)];
}

void CutPlaneManager::MoveColorToBack(int slot)
{
    if (slot < 0 || slot >= k_slotCount || size_t(slot) >= m_colors.size())
        return;
    const glm::vec4 color = m_colors[size_t(slot)];
    m_colors.erase(m_colors.begin() + slot);
    m_colors.push_back(color);
}

void CutPlaneManager::InjectDB(const ProjectIO::DBAccessor& db)
{
    std::string key;
    if (!db.FormKey("cutPlanesColorList", key))
        return;
    std::vector<glm::vec4> stored = ReadDBVec4List(db, key, {});
    if (stored.empty())
        return;
    if (stored.size() < size_t(k_slotCount))
    {
        VE_LOG_WARNING("The stored cut-plane colours hold %zu of the %d slots; the others "
                       "keep their default colours.",
                       stored.size(), k_slotCount);
        const std::vector<glm::vec4>& defaults = GetDefaultColors();
        stored.insert(stored.end(), defaults.begin() + long(stored.size()), defaults.end());
    }
    m_colors = std::move(stored);
}
