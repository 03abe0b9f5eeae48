#include "foundation/labelmanager/LabelManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/labelmanager/LabelServices.h"
#include "foundation/labelmanager/detail/LabelKeys.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace LabelKeys;

namespace
{
// Longer texts are shown cut (the store keeps them whole): wrapped at 400 pixels, ten
// thousand characters would ask for a texture taller than the driver allows.
constexpr size_t kLongestShownText = 1024;

bool IsFinite(const glm::vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The text as the text engine shows it: line feeds become its line breaks, carriage
// returns go, and an overlong text is cut at a character boundary.
std::string ShownText(const std::string& text)
{
    std::string shown;
    shown.reserve(std::min(text.size(), kLongestShownText) + 3);
    for (const char c : text)
    {
        if (shown.size() >= kLongestShownText)
        {
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
                shown.pop_back();
            if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0)
                shown.pop_back();
            VE_LOG_WARNING("A label text of %zu bytes is shown cut to its first %zu.", text.size(),
                           shown.size());
            shown += "...";
            break;
        }
        if (c == '\n')
            shown += "<n>";
        else if (c != '\r')
            shown += c;
    }
    return shown;
}

// The texts of the records under "labels::", in key order.
std::vector<std::string> StoredTexts(const ProjectIO::DBAccessor& db)
{
    std::vector<std::string> texts;
    std::string prefix;
    if (db.FormKey(kTextPrefix, prefix))
        for (auto& [key, text] : db.GetDirectoryValues<std::string>(prefix))
            texts.push_back(std::move(text));
    return texts;
}

// Every readable record under the full prefix with its key; unreadable ones are logged
// and left where they are.
template <typename Record>
std::vector<std::pair<std::string, Record>> ReadRecords(const ProjectIO::DBAccessor& db,
                                                        const std::string& prefix)
{
    std::vector<std::pair<std::string, Record>> records;
    for (ProjectIO::DBIterator it = db.Seek(prefix); it.Valid(); it.Next())
    {
        Record record;
        if (ProjectIO::DBAccessor::Decode(it.GetValue(), record) && IsFinite(record.position))
            records.emplace_back(it.GetKey(), std::move(record));
        else
            VE_LOG_WARNING("The label record under %s is damaged and is left out.",
                           it.GetKey().c_str());
    }
    return records;
}

// The older record: a position and a text, without scale.
struct OldPlacedLabel
{
    glm::vec3 position{0.0f};
    std::string text;
};
} // namespace

namespace QeSerialisation
{
inline void Serialise(Serialiser& s, OldPlacedLabel& value)
{
    Serialise(s, value.position);
    Serialise(s, value.text);
}
} // namespace QeSerialisation

LabelManager::LabelManager() = default;
LabelManager::~LabelManager() = default;

void LabelManager::InjectServices(std::shared_ptr<LabelServices> services)
{
    m_services = std::move(services);
}

bool LabelManager::IsLearning() const
{
    return m_services &&
           (m_services->IsLearningModuleRunning() || m_services->IsLearningModuleRecording());
}

bool LabelManager::IsStoreGuarded() const
{
    return ConfigManager::GetBoolVariable("demoMode") ||
           (m_services && m_services->IsActiveState()) || IsLearning();
}

glm::vec3 LabelManager::GetVoxelSize() const
{
    const glm::vec3 size = ReadDBVec3(m_db, "voxelSize", glm::vec3(1.0f));
    // A damaged size would turn every stored position into infinities.
    return IsFinite(size) && size.x > 0.0f && size.y > 0.0f && size.z > 0.0f ? size
                                                                             : glm::vec3(1.0f);
}

void LabelManager::Publish()
{
    if (!m_services)
        return;
    m_services->UpdateLabels(m_placedLabels);
    m_services->RefreshWorldStateKeyFrame();
}

LabelTextureFactory* LabelManager::GetFactory() const
{
    return m_services ? m_services->GetLabelTextureFactory() : nullptr;
}

// ---- Keys and records ----

std::string LabelManager::InstanceKey(const std::string& text, const glm::vec3& position,
                                      float scale) const
{
    std::string key;
    if (!m_db.FormKey(kInstancePrefix + InstanceName(text, position / GetVoxelSize(), scale), key))
        key.clear();
    return key;
}

void LabelManager::StoreInstance(const PlacedLabelInfo& label)
{
    const std::string key = InstanceKey(label.text, label.position, label.scale);
    if (key.empty())
        return;
    PlacedLabelInfo stored = label;
    stored.position /= GetVoxelSize();
    m_db.SetValue(key, stored);
    StoreLabelText(label.text);
}

void LabelManager::DeleteInstance(const std::string& text, const glm::vec3& position, float scale)
{
    const std::string key = InstanceKey(text, position, scale);
    if (!key.empty())
        m_db.DeleteRaw(key);
    // Records of earlier versions were keyed with the text followed directly by the number;
    // such a key is deleted only when it holds this label, as it may hold another one.
    const glm::vec3 divided = position / GetVoxelSize();
    std::string old;
    if (!m_db.FormKey(kInstancePrefix + UnseparatedInstanceName(text, divided, scale), old) ||
        old == key)
        return;
    PlacedLabelInfo stored;
    std::string bytes;
    if (m_db.GetRaw(old, bytes) && ProjectIO::DBAccessor::Decode(bytes, stored) &&
        stored.text == text && stored.position == divided && stored.scale == scale)
        m_db.DeleteRaw(old);
}

void LabelManager::StoreLabelText(const std::string& text)
{
    const std::vector<std::string> texts = StoredTexts(m_db);
    if (std::find(texts.begin(), texts.end(), text) != texts.end())
        return;
    std::string key;
    if (m_db.FormKey(kTextPrefix + Timestamp() + ShortenedText(text), key))
        m_db.SetValue(key, text);
}

// ---- Loading ----

void LabelManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    LoadLabelsFromDB();
}

void LabelManager::LoadLabelsFromDB()
{
    const std::vector<std::string> texts = StoredTexts(m_db);
    m_availableLabels.clear();
    m_labelTextures.clear();
    m_placedLabels.clear();
    TextEngine::Instance().SetDPI(72, 72);
    if (m_services)
        for (const std::string& text : texts)
        {
            m_availableLabels.push_back(text);
            CreateLabelTexture(text, GetFactory());
        }
    const std::set<std::string> known(texts.begin(), texts.end());

    // Records of the older form become scaled records of the converted scale.
    std::string oldPrefix;
    if (m_db.FormKey(kOldInstancePrefix, oldPrefix))
        for (const auto& [key, old] : ReadRecords<OldPlacedLabel>(m_db, oldPrefix))
        {
            std::string converted;
            if (known.count(old.text) &&
                m_db.FormKey(kInstancePrefix +
                                 InstanceName(old.text, old.position, kConvertedScale),
                             converted))
                m_db.SetValue(converted, PlacedLabelInfo{old.position, old.text, kConvertedScale});
            m_db.DeleteRaw(key);
        }

    // The labels of texts that were deleted go with them.
    const glm::vec3 voxelSize = GetVoxelSize();
    std::string prefix;
    if (m_db.FormKey(kInstancePrefix, prefix))
        for (auto& [key, label] : ReadRecords<PlacedLabelInfo>(m_db, prefix))
        {
            if (!known.count(label.text))
            {
                m_db.DeleteRaw(key);
                continue;
            }
            label.position *= voxelSize;
            m_placedLabels.push_back(std::move(label));
        }
    m_areMenusDirty = {true, true};
}

void LabelManager::LoadLabels(const std::vector<std::string>& labels,
                              const std::vector<PlacedLabelInfo>& placed)
{
    m_availableLabels.clear();
    m_labelTextures.clear();
    m_placedLabels.clear();
    TextEngine::Instance().SetDPI(72, 72);
    for (const std::string& text : labels)
    {
        m_availableLabels.push_back(text);
        CreateLabelTexture(text, GetFactory());
    }
    for (const PlacedLabelInfo& label : placed)
    {
        m_placedLabels.push_back(label);
        if (!m_labelTextures.count(label.text))
            CreateLabelTexture(label.text, GetFactory());
    }
}

void LabelManager::LoadLabels(const std::vector<std::string>& labels)
{
    LoadLabels(labels, {});
}

void LabelManager::CreateLabelTexture(const std::string& text, LabelTextureFactory* factory)
{
    LabelTexture entry;
    TextEngine& engine = TextEngine::Instance();
    if (factory && engine.IsInitialized())
    {
        const int32_t style = engine.GetFontStyle("Large");
        const std::string wrapped = engine.GetWordWrappedString(ShownText(text), 400, style);
        entry.size = engine.MeasureText(wrapped, style);
        entry.texture = factory->GetLabelTexture(wrapped, glm::vec4(255.0f), glm::vec4(0.01f),
                                                 style, &entry.size, true);
    }
    m_labelTextures[text] = entry;
}

// ---- Queries and selection ----

std::string LabelManager::GetCurrentLabelText() const
{
    if (m_labelTextures.empty() || m_currentLabelIndex < 0 ||
        m_currentLabelIndex >= int(m_availableLabels.size()))
        return std::string();
    return m_availableLabels[size_t(m_currentLabelIndex)];
}

LabelManager::LabelTexture LabelManager::GetCurrentLabel() const
{
    const std::string text = GetCurrentLabelText();
    if (m_labelTextures.empty() || m_currentLabelIndex < 0 ||
        m_currentLabelIndex >= int(m_availableLabels.size()))
        return LabelTexture();
    const auto found = m_labelTextures.find(text);
    return found == m_labelTextures.end() ? LabelTexture() : found->second;
}

LabelManager::PlacedLabelInfo* LabelManager::GetNearestLabel(const glm::vec3& point,
                                                             const ITransformation* transformation)
{
    PlacedLabelInfo* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (PlacedLabelInfo& label : m_placedLabels)
    {
        const glm::vec3 world =
            transformation ? transformation->LocalToWorld(label.position) : label.position;
        const float d = glm::distance(world, point);
        if (d < best && d < 0.04f)
        {
            best = d;
            nearest = &label;
        }
    }
    return nearest;
}

void LabelManager::SetCurrentLabelIndex(int index)
{
    const int count = int(m_availableLabels.size());
    m_currentLabelIndex = index > count - 1 ? count - 1 : std::max(index, 0);
    m_areMenusDirty = {true, true};
}

void LabelManager::SwitchToNextLabel()
{
    const int count = int(m_availableLabels.size());
    if (count == 0)
        return;
    m_currentLabelIndex = ((m_currentLabelIndex + 1) % count + count) % count;
    m_areMenusDirty = {true, true};
}

void LabelManager::SwitchToPreviousLabel()
{
    const int count = int(m_availableLabels.size());
    if (count == 0)
        return;
    m_currentLabelIndex = ((m_currentLabelIndex + count - 1) % count + count) % count;
    m_areMenusDirty = {true, true};
}

// ---- Editing ----

void LabelManager::PlaceLabel(const glm::vec3& position, float scale)
{
    if (m_availableLabels.empty())
        return;
    const int index = std::clamp(m_currentLabelIndex, 0, int(m_availableLabels.size()) - 1);
    const std::string text = m_availableLabels[size_t(index)];
    m_placedLabels.push_back(PlacedLabelInfo{position, text, scale});
    if (!IsStoreGuarded())
        StoreInstance(m_placedLabels.back());
    Publish();
    // Each label of an exercise is placed once.
    if (IsLearning())
    {
        m_availableLabels.erase(m_availableLabels.begin() + index);
        m_currentLabelIndex = 0;
    }
}

void LabelManager::DeleteLabel(PlacedLabelInfo label)
{
    const auto found = std::find_if(m_placedLabels.begin(), m_placedLabels.end(),
                                    [&](const PlacedLabelInfo& placed)
                                    { return placed.position == label.position; });
    if (found != m_placedLabels.end())
    {
        if (!IsStoreGuarded())
            DeleteInstance(found->text, found->position, found->scale);
        m_placedLabels.erase(found);
        Publish();
    }
    // It returns to the exercise's choices.
    if (IsLearning())
        m_availableLabels.push_back(label.text);
}

void LabelManager::MoveLabel(glm::vec3* position, const glm::vec3& to)
{
    if (!position)
        return;
    *position = to;
    Publish();
}

void LabelManager::SaveMovedLabel(PlacedLabelInfo* label, const glm::vec3& oldPosition)
{
    if (!label || IsStoreGuarded())
        return;
    DeleteInstance(label->text, oldPosition, label->scale);
    StoreInstance(*label);
    Publish();
}

void LabelManager::ClearLabels()
{
    m_placedLabels.clear();
    if (!IsStoreGuarded())
        m_db.DeletePrefix(kInstancePrefix);
    Publish();
}

// ---- Per frame ----

void LabelManager::Update(GeometryRenderer* renderer, LabelTextureFactory* factory)
{
    const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (world && world->m_changed)
    {
        std::vector<PlacedLabelInfo> shared;
        if (StateSync::WorldStateFields::GetLabelListField(world->m_sections,
                                                           StateSync::LabelsSection, shared))
            m_placedLabels = std::move(shared);
        else
            VE_LOG_WARNING("The shared labels could not be read; the labels shown stay.");
    }

    if (renderer && ConfigManager::GetBoolVariable("showLabels"))
    {
        const float size = m_services && m_services->GetUnitCubeScale() != 0.0f
                               ? m_services->GetScaleFactor() / m_services->GetUnitCubeScale()
                               : 1.0f;
        for (const PlacedLabelInfo& label : m_placedLabels)
        {
            TextEngine::Instance().SetDPI(72, 72);
            auto found = m_labelTextures.find(label.text);
            if (found == m_labelTextures.end())
            {
                // A label that arrived from outside: its text becomes a choice too.
                CreateLabelTexture(label.text, factory);
                m_availableLabels.push_back(label.text);
                found = m_labelTextures.find(label.text);
            }
            const LabelTexture& texture = found->second;
            if (!texture.texture)
                continue;
            renderer->SetBillboardTexture(texture.texture, texture.size, texture.size / 2);
            renderer->AddVertex(label.position, size * label.scale, glm::ivec4(255));
            renderer->EmitBillboards();
        }
    }

    if (!m_availableLabels.empty())
    {
        const int clamped = std::clamp(m_currentLabelIndex, 0, int(m_availableLabels.size()) - 1);
        if (clamped != m_currentLabelIndex)
        {
            m_currentLabelIndex = clamped;
            m_areMenusDirty = {true, true};
        }
    }
}
