#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "sharedconstants/AnnotationPalette.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <json/json.h>

namespace
{
constexpr const char* kDocumentKey = "meshReview";
const char* const kGradeNames[3] = {"Unreviewed", "Good", "Bad"};

// A number member, 0 when missing; false when it is there but of another kind.
bool NumberOf(const Json::Value& object, const char* name, float& value)
{
    const Json::Value& member = object[name];
    value = member.isNumeric() ? member.asFloat() : 0.0f;
    return member.isNull() || member.isNumeric();
}

int GradeOf(const Json::Value& entry)
{
    const Json::Value& grade = entry["grade"];
    const std::string text = grade.isString() ? grade.asString() : std::string();
    return text == "Good" ? 1 : text == "Bad" ? 2 : 0;
}
} // namespace

MeshReviewPointManager::MeshReviewPointManager()
{
    for (int color = 0; color < 7; ++color)
    {
        m_colorCounts[color] = 0;
        m_colorVisible[color] = true;
    }
}

void MeshReviewPointManager::InjectServices(std::shared_ptr<MeshReviewServices> services)
{
    m_services = std::move(services);
}

void MeshReviewPointManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
}

bool MeshReviewPointManager::LoadFromDB()
{
    if (m_isDirty)
        Save();
    const std::string text = m_db.GetNamedValue<std::string>(kDocumentKey, std::string());
    if (text.empty())
        return false;
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
    {
        VE_LOG_WARNING("The stored mesh review cannot be read: %s", errors.c_str());
        return false;
    }
    if (!root.isObject() || !root.isMember("meshReview"))
        return false;
    return IngestJSON(root);
}

bool MeshReviewPointManager::IngestJSON(const Json::Value& root)
{
    // The document is the whole review: reading it again must not hold each marker twice
    // (with the ids given afresh, deletes by id would hit the wrong copy).
    Clear();
    m_points.clear();
    m_currentStroke.clear();
    m_undoGroups.clear();
    const Json::Value none;
    const Json::Value& entries = root.isObject() ? root["meshReview"] : none;
    if (!entries.isArray() || entries.empty())
        return true;
    const std::map<std::string, Mesh> tags =
        m_services ? m_services->GetTags() : std::map<std::string, Mesh>();
    int leftOut = 0;
    for (const Json::Value& entry : entries)
    {
        const Json::Value& label = entry.isObject() ? entry["label"] : none;
        const auto found = label.isString() ? tags.find(label.asString()) : tags.end();
        if (found == tags.end() || !found->second)
        {
            ++leftOut;
            continue;
        }
        const Mesh& mesh = found->second;
        mesh->grade = GradeOf(entry);
        const Json::Value& markers = entry["pointMarkers"];
        for (Json::ArrayIndex i = 0; markers.isArray() && i < markers.size(); ++i)
        {
            const Json::Value& m = markers[i];
            glm::vec3 position, direction(0.0f);
            const bool readable =
                m.isObject() && m["color"].isInt() && NumberOf(m, "x", position.x) &&
                NumberOf(m, "y", position.y) && NumberOf(m, "z", position.z) &&
                NumberOf(m, "direction_x", direction.x) &&
                NumberOf(m, "direction_y", direction.y) && NumberOf(m, "direction_z", direction.z);
            if (!readable)
            {
                ++leftOut;
                continue;
            }
            const int color = m["color"].asInt();
            if (m.isMember("direction_x"))
                AddPoint(position, direction, color, mesh);
            else
                AddPoint(position, color, mesh);
            ++m_colorCounts[color];
        }
        float seconds = 0.0f;
        mesh->reviewTime = NumberOf(entry, "reviewTime", seconds) ? seconds : 0.0f;
    }
    if (leftOut > 0)
        VE_LOG_WARNING("%d entries of the mesh review were left out: they name no mesh tag or "
                       "hold members of the wrong kind",
                       leftOut);
    return true;
}

std::string MeshReviewPointManager::DumpJSONText() const
{
    return DumpJSON().toStyledString();
}

Json::Value MeshReviewPointManager::DumpJSON() const
{
    // Tags graded or timed without a marker are written too, or their grade would be lost.
    std::map<Mesh, std::vector<MeshReviewPoint>> entries = m_points;
    if (m_services)
        for (const auto& [name, tag] : m_services->GetTags())
            if (tag && (tag->grade != 0 || tag->reviewTime > 0.0f))
                entries.emplace(tag, std::vector<MeshReviewPoint>());
    Json::Value root(Json::objectValue);
    Json::Value& list = root["meshReview"];
    for (const auto& [mesh, markers] : entries)
    {
        if (!mesh)
            continue;
        Json::Value entry(Json::objectValue);
        if (mesh->grade < 0 || mesh->grade > 2)
            VE_LOG_WARNING("The grade %d of the mesh %s is not one of 0 to 2: it is written as "
                           "unreviewed",
                           mesh->grade, mesh->name.c_str());
        entry["grade"] = kGradeNames[mesh->grade >= 0 && mesh->grade <= 2 ? mesh->grade : 0];
        entry["label"] = mesh->name;
        Json::Value& points = entry["pointMarkers"];
        for (const MeshReviewPoint& marker : markers)
        {
            Json::Value m(Json::objectValue);
            m["color"] = marker.color;
            if (marker.direction != glm::vec3(0.0f))
            {
                m["direction_x"] = double(marker.direction.x);
                m["direction_y"] = double(marker.direction.y);
                m["direction_z"] = double(marker.direction.z);
            }
            m["x"] = double(marker.position.x);
            m["y"] = double(marker.position.y);
            m["z"] = double(marker.position.z);
            points.append(m);
        }
        entry["reviewTime"] = double(mesh->reviewTime);
        list.append(entry);
    }
    return root;
}

void MeshReviewPointManager::Clear()
{
    m_idCounter = 0;
    for (int color = 0; color <= 8; ++color)
        m_colorCounts[color] = 0;
}

void MeshReviewPointManager::AddPoint(const glm::vec3& position, const glm::vec3& direction,
                                      int color, const Mesh& mesh)
{
    const MeshReviewPoint marker{position, direction, color, m_idCounter++};
    m_points[mesh].push_back(marker);
    ++m_colorCounts[color];
    m_isDirty = true;
    m_currentStroke.push_back(marker);
}

void MeshReviewPointManager::AddPoint(const glm::vec3& position, int color, const Mesh& mesh)
{
    AddPoint(position, glm::vec3(0.0f), color, mesh);
}

void MeshReviewPointManager::IncrementColorCount(const glm::vec3& /*position*/, int color)
{
    ++m_colorCounts[color];
}

MeshReviewPoint MeshReviewPointManager::GetClosestPoint(const glm::vec3& position) const
{
    MeshReviewPoint closest{glm::vec3(0.0f), glm::vec3(0.0f), 9, -1};
    if (!m_services)
        return closest;
    const auto found = m_points.find(m_services->GetReviewedTag());
    if (found == m_points.end())
        return closest;
    float best = 1e12f;
    for (const MeshReviewPoint& marker : found->second)
    {
        const float distance = glm::length(marker.position - position);
        if (distance < best)
        {
            best = distance;
            closest = {marker.position, glm::vec3(0.0f), marker.color, marker.id};
        }
    }
    return closest;
}

void MeshReviewPointManager::DeletePoint(const MeshReviewPoint& marker)
{
    if (uint32_t(marker.color) > 8u || !m_services)
        return;
    const auto found = m_points.find(m_services->GetReviewedTag());
    if (found == m_points.end())
        return;
    std::vector<MeshReviewPoint>& markers = found->second;
    const auto at = std::find_if(markers.begin(), markers.end(),
                                 [&](const MeshReviewPoint& m) { return m.id == marker.id; });
    if (at == markers.end())
        return;
    markers.erase(at);
    m_isDirty = true;
}

void MeshReviewPointManager::RemovePoint(const MeshReviewPoint& marker, const Mesh& mesh)
{
    const auto found = m_points.find(mesh);
    if (found == m_points.end())
        return;
    std::vector<MeshReviewPoint>& markers = found->second;
    const auto at = std::find_if(markers.begin(), markers.end(),
                                 [&](const MeshReviewPoint& m) { return m.id == marker.id; });
    if (at != markers.end())
        markers.erase(at);
}

void MeshReviewPointManager::EndStroke(const Mesh& mesh)
{
    if (m_currentStroke.empty())
        return;
    // Keyed by the mesh's last marker; a mesh without markers keys the stroke by its own
    // last marker.
    const auto found = m_points.find(mesh);
    const int key = found != m_points.end() && !found->second.empty() ? found->second.back().id
                                                                      : m_currentStroke.back().id;
    m_undoGroups[key] = m_currentStroke;
    m_currentStroke.clear();
}

void MeshReviewPointManager::Undo(const Mesh& mesh)
{
    const std::vector<MeshReviewPoint> markers = GetPoints(mesh);
    if (markers.empty())
        return;
    m_isDirty = true;
    const auto group = m_undoGroups.find(markers.back().id);
    if (group == m_undoGroups.end())
        return;
    const std::vector<MeshReviewPoint> stroke = group->second;
    for (const MeshReviewPoint& marker : stroke)
    {
        DeletePoint(marker);
        RemovePoint(marker, mesh);
    }
    group->second.clear();
}

glm::ivec3 MeshReviewPointManager::GetColorByID(int color) const
{
    return color == 7 ? glm::ivec3(250) : GetAnnotationPointColor(color);
}

std::vector<MeshReviewPoint> MeshReviewPointManager::GetPoints(const Mesh& mesh) const
{
    const auto found = m_points.find(mesh);
    return found == m_points.end() ? std::vector<MeshReviewPoint>() : found->second;
}

void MeshReviewPointManager::Save()
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    if (m_db.SetNamedValue<std::string>(kDocumentKey, Json::writeString(writer, DumpJSON()) + "\n"))
        m_isDirty = false;
}

void MeshReviewPointManager::Update(GeometryRenderer* renderer)
{
    // Changes are stored whatever the mode, so that a grade or marker set outside review
    // mode is not lost when the project closes first.
    if (m_isDirty && m_db.IsOpen())
        Save();
    if (!m_show || !m_services || !renderer || !m_services->GetMeshReviewMode())
        return;
    const Mesh mesh = m_services->GetReviewedTag();
    const auto found = mesh ? m_points.find(mesh) : m_points.end();
    if (found == m_points.end() || found->second.empty())
        return;
    const glm::mat4 placement = m_services->GetTransform();
    const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * m_pointRadius;
    for (const MeshReviewPoint& marker : found->second)
    {
        // A colour without an entry is hidden (the lookup enters it so).
        if (!m_colorVisible[marker.color])
            continue;
        renderer->AddVertex(glm::vec3(placement * glm::vec4(marker.position, 1.0f)), size,
                            glm::ivec4(GetColorByID(marker.color), 255));
    }
    renderer->EmitPoints();
}
