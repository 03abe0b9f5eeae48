#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class DecoratorServices;
class GeometryRenderer;

// The presentation marks of one project: 3-D arrows that point at a spot and wireframe
// boxes that frame a region. Positions are held in project space (centred, physical
// units). Each mark is its own store record, "<experiment>::arrowDecorations::<id>" (88
// bytes) or "boxDecorations::<id>" (72 bytes), with x, y, z divided by the voxel size
// ("voxelSize") and w 1; the counters "m_arrow_count", "m_box_count", "m_next_arrow_id"
// and "m_next_box_id" are stored beside them. Records of the older "arrows::" and
// "boxes::" forms (undivided) are converted when the store is injected. Every edit
// publishes the whole list it changed through the services.
//
// Store writes of edits wait while "demoMode" is on or a session is connected or
// recording; memory and publishing go on. A manager without services (made by a host)
// reads and writes the store only.
//
//   DecoratorToolManager decorations;
//   decorations.InjectDB(project.GetDBAccessor());
//   decorations.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.01f, {255, 0, 0, 255});
//   decorations.SelectArrow({0.5f, 0.005f, 0, 1});  // a tool, every frame
//   decorations.DeleteSelectedArrows();
//
// Main thread.
class VE_API DecoratorToolManager
{
public:
    using Arrow = AnnotationRecords::Arrow;
    using Box = AnnotationRecords::Box;
    using ArrowList = std::vector<Arrow>;
    using BoxList = std::vector<Box>;

    // The sizes of the stored records.
    static constexpr size_t k_arrowRecordBytes = 88;
    static constexpr size_t k_boxRecordBytes = 72;

    DecoratorToolManager();
    ~DecoratorToolManager();
    DecoratorToolManager(const DecoratorToolManager&) = delete;
    DecoratorToolManager& operator=(const DecoratorToolManager&) = delete;

    void InjectServices(std::shared_ptr<DecoratorServices> services);
    // Keeps the store and replaces both lists by what it holds. A record that is not an
    // arrow or a box is left out with its key and reason logged; the others load.
    void InjectDB(ProjectIO::DBAccessor db);

    // An arrow from its tip a to its tail b with a shaft of the radius; a box between two
    // corners with edges of the radius.
    void PushArrow(glm::vec4 a, glm::vec4 b, float radius, glm::ivec4 color);
    void PushBox(glm::vec4 p, glm::vec4 q, float edgeRadius, glm::ivec4 color);

    // Selections accumulate until the next Update, which clears them after drawing.
    // An arrow is selected by a point within its shaft radius of its line and inside its
    // selectable stretch; a box by a point inside it or on a face.
    void SelectArrow(glm::vec4 point);
    void SelectBox(glm::vec4 point);
    void UnselectAll();
    void DeleteSelectedArrows();
    void DeleteSelectedBoxes();
    // Empties a list and starts its ids at 0 again.
    void ClearArrows();
    void ClearBoxes();

    ArrowList GetArrowContainer() const { return m_arrows; }
    BoxList GetBoxContainer() const { return m_boxes; }
    int32_t GetArrowCount() const { return m_arrow_count; }
    int32_t GetBoxCount() const { return m_box_count; }
    int32_t GetNextArrowId() const { return m_next_arrow_id; }
    int32_t GetNextBoxId() const { return m_next_box_id; }
    bool GetIsShowingDecorations() const { return m_isShowingDecorations; }
    void SetIsShowingDecorations(bool showing) { m_isShowingDecorations = showing; }

    // Once per frame: adopts the shared lists when another participant or a narration
    // changed them, draws the marks into the project's renderer while showing, and clears
    // the selections.
    void Update(GeometryRenderer* renderer, float seconds);

    // The stored forms: positions divided by the voxel size (w 1), the length between
    // the divided points.
    static Arrow ToStored(Arrow arrow, const glm::vec3& voxelSize);
    static Box ToStored(Box box, const glm::vec3& voxelSize);

private:
    bool IsStoreGuarded() const;
    glm::vec3 GetVoxelSize() const;
    void PublishArrows();
    void PublishBoxes();
    void FollowWorldState();
    void Draw(GeometryRenderer* renderer) const;
    void ConvertOlderRecords(const glm::vec3& voxelSize);

    std::shared_ptr<DecoratorServices> m_services;
    ProjectIO::DBAccessor m_db;
    ArrowList m_arrows;
    BoxList m_boxes;
    int32_t m_arrow_count = 0;
    int32_t m_box_count = 0;
    int32_t m_next_arrow_id = 0;
    int32_t m_next_box_id = 0;
    bool m_isShowingDecorations = true;
};
