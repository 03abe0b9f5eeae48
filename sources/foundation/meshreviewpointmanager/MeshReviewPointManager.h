#pragma once
#include "common/VeApi.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <json/value.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GeometryRenderer;
class MeshReviewServices;

// A marker placed on a mesh under review: its position in the mesh's coordinates, a
// direction ((0, 0, 0) when it has none), an annotation colour index and an id.
struct MeshReviewPoint
{
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};
    int32_t color = 0;
    int32_t id = 0;
};

// The markers of every mesh of one project under review, keyed by the mesh tag a review
// grades, with an undo history of marker strokes and the colour counts; the markers of the
// tag under review are drawn each frame. Markers, grades and review times are one JSON
// document, stored as "%s::meshReview" (an int32 length and the compact JSON text).
//
// The project builds it, hands it its services (InjectServices) and store (InjectDB) and
// updates it every frame; the review tools place, erase and undo markers. A change is stored
// at the next update, whether or not review mode is on; LoadFromDB (when a review begins)
// replaces the markers by the stored document. Frame thread only.
class VE_API MeshReviewPointManager
{
public:
    using Mesh = std::shared_ptr<MeshTag>;

    MeshReviewPointManager();

    void InjectServices(std::shared_ptr<MeshReviewServices> services);
    // Keeps the store; loads nothing.
    void InjectDB(ProjectIO::DBAccessor db);
    // The stored document's markers, grades and times replace those held (changes not
    // stored yet are stored first); false when the store holds no document.
    bool LoadFromDB();
    // Replaces the markers by those of a document {"meshReview": [...]} (entries naming no
    // tag, and members of the wrong kind, are left out with a warning); always true.
    VE_INTERNAL bool IngestJSON(const Json::Value& root);
    // Every marked, graded or timed tag with its grade, time and markers.
    VE_INTERNAL Json::Value DumpJSON() const;
    // The same document as styled JSON text, as the hosts have it.
    std::string DumpJSONText() const;

    // The id counter and the colour counts of 0 to 8 start again at 0.
    void Clear();
    void AddPoint(const glm::vec3& position, const glm::vec3& direction, int color,
                  const Mesh& mesh);
    void AddPoint(const glm::vec3& position, int color, const Mesh& mesh);
    void IncrementColorCount(const glm::vec3& position, int color);
    // The nearest marker of the tag under review; colour 9 and id -1 when there is none.
    MeshReviewPoint GetClosestPoint(const glm::vec3& position) const;
    // Removes the marker with that id from the tag under review (colours 0 to 8 only).
    void DeletePoint(const MeshReviewPoint& marker);
    // Removes the marker with that id from the mesh's markers.
    void RemovePoint(const MeshReviewPoint& marker, const Mesh& mesh);
    // The markers added since the last end of stroke become one undo group.
    void EndStroke(const Mesh& mesh);
    // Removes the stroke that ended with the mesh's last marker.
    void Undo(const Mesh& mesh);
    void SetIsDirty(bool dirty) { m_isDirty = dirty; }
    bool GetIsDirty() const { return m_isDirty; }
    float GetPointRadius() const { return m_pointRadius; }
    // The palette's point colours, (250, 250, 250) for the eraser, (0, 0, 0) otherwise.
    glm::ivec3 GetColorByID(int color) const;
    void SetShow(bool show) { m_show = show; }
    bool GetShow() const { return m_show; }

    std::vector<MeshReviewPoint> GetPoints(const Mesh& mesh) const;
    std::map<int, int> GetColorCounts() const { return m_colorCounts; }
    int GetIdCounter() const { return m_idCounter; }

    // Draws the markers of the tag under review into the project's renderer while review
    // mode is on, and stores the document when something changed.
    void Update(GeometryRenderer* renderer);

private:
    void Save();

    int32_t m_idCounter = 0;
    std::map<int, int> m_colorCounts;
    std::map<int, bool> m_colorVisible;
    bool m_show = true;
    bool m_isDirty = false;
    std::map<int, std::vector<MeshReviewPoint>> m_undoGroups;
    std::vector<MeshReviewPoint> m_currentStroke;
    std::map<Mesh, std::vector<MeshReviewPoint>> m_points;
    float m_pointRadius = 0.005f;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<MeshReviewServices> m_services;
};
