#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <filesystem>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;
class ITransformation;
class LabelServices;
class LabelTextureFactory;
namespace Qe
{
class Texture;
}

// The text labels of one project: the texts a user may place (the available labels,
// stored as "<experiment>::labels::<UTC time><text>"), the labels placed in the volume
// with their scale (stored divided by the voxel size under
// "<experiment>::labelInstancesScaled::<text><X>_<Y>_<Z>_scale:<S>"), and one rendered
// texture per text. Placed labels are drawn every frame as camera-facing billboards and
// shared through the world state.
//
// The project builds the manager, hands it its services and its store (InjectDB, which
// loads and converts records of the older "labelInstances::" form) and calls Update once
// per frame. A manager without services reads and writes the store only (hosts and the
// label-text import). Store writes of edits wait while "demoMode" is on, a session is
// connected or recording, or a learning module runs or records; memory and sharing go on.
// GL thread, except a manager without services.
//
//   LabelManager labels;
//   labels.InjectDB(project.GetDBAccessor());
//   labels.PlaceLabel({1, 2, 3}, 0.25f);
class VE_API LabelManager
{
public:
    using PlacedLabelInfo = AnnotationRecords::PlacedLabelInfo;

    // The cached rendering of one text: the texture and the measured size in pixels.
    struct LabelTexture
    {
        std::shared_ptr<Qe::Texture> texture;
        glm::ivec2 size{0};
    };

    LabelManager();
    ~LabelManager();
    LabelManager(const LabelManager&) = delete;
    LabelManager& operator=(const LabelManager&) = delete;

    void InjectServices(std::shared_ptr<LabelServices> services);
    // Keeps the store and rebuilds every list from it.
    void InjectDB(ProjectIO::DBAccessor db);
    void LoadLabelsFromDB();
    // Replaces the lists by the caller's (a learning module's label set) without touching
    // the store.
    void LoadLabels(const std::vector<std::string>& labels,
                    const std::vector<PlacedLabelInfo>& placed);
    void LoadLabels(const std::vector<std::string>& labels);
    // Adds the label texts of a CSV file (texts separated by commas and line breaks, no
    // header, no quoting) to the store, each text once; the lists follow at the next load.
    // False when the file cannot be read. Fields that are not UTF-8 are left out with the
    // reason logged.
    bool IngestCSV(const std::filesystem::path& path);
    // The project-level import: a store-only manager over the project's store.
    static bool ImportLabelsCSV(const ProjectIO::DBAccessor& db, const std::filesystem::path& path);

    std::vector<std::string> GetAvailableLabels() const { return m_availableLabels; }
    int GetAvailableLabelsSize() const { return int(m_availableLabels.size()); }
    int GetCurrentLabelIndex() const { return m_currentLabelIndex; }
    std::string GetCurrentLabelText() const;
    LabelTexture GetCurrentLabel() const;
    std::vector<PlacedLabelInfo> GetPlacedLabels() const { return m_placedLabels; }
    // The nearest placed label closer than 0.04 world units to the point (world space),
    // the earlier of equally near ones; null when none. Valid until the placed list changes.
    PlacedLabelInfo* GetNearestLabel(const glm::vec3& point, const ITransformation* transformation);
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }

    // Clamped to the available labels; -1 when there are none.
    void SetCurrentLabelIndex(int index);
    void SwitchToNextLabel();
    void SwitchToPreviousLabel();

    // Places the current label at a position in project space.
    void PlaceLabel(const glm::vec3& position, float scale);
    // Removes the first placed label at exactly that position.
    void DeleteLabel(PlacedLabelInfo label);
    // Moves a label during a drag (position: the member of a label GetNearestLabel found);
    // the store follows with SaveMovedLabel at the end of the gesture.
    void MoveLabel(glm::vec3* position, const glm::vec3& to);
    void SaveMovedLabel(PlacedLabelInfo* label, const glm::vec3& oldPosition);
    void ClearLabels();

    // Follows the world state and draws the placed labels into the renderer.
    void Update(GeometryRenderer* renderer, LabelTextureFactory* factory);

private:
    bool IsStoreGuarded() const;
    bool IsLearning() const;
    glm::vec3 GetVoxelSize() const;
    void Publish();
    // The full key of a placed label's record for a position in project space.
    std::string InstanceKey(const std::string& text, const glm::vec3& position, float scale) const;
    void StoreInstance(const PlacedLabelInfo& label);
    void DeleteInstance(const std::string& text, const glm::vec3& position, float scale);
    // Makes sure the text is among the stored label texts, so that a load keeps its
    // placed labels.
    void StoreLabelText(const std::string& text);
    void CreateLabelTexture(const std::string& text, LabelTextureFactory* factory);
    LabelTextureFactory* GetFactory() const;

    ProjectIO::DBAccessor m_db;
    std::shared_ptr<LabelServices> m_services;
    std::vector<PlacedLabelInfo> m_placedLabels;
    std::vector<std::string> m_availableLabels;
    std::map<std::string, LabelTexture> m_labelTextures;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    int m_currentLabelIndex = 0;
};
