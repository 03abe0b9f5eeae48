#pragma once
// What the measurement tests share: services that record what the manager asks and
// publishes, a store in a temporary folder and a manager over both.
#include "foundation/measuringtoolmanager/MeasuringServices.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "statesync/WorldState.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/ManagerStoreFixture.h"
#include "support/TempDir.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace MeasuringTest
{
// The values of a file of the reference script.
template <typename T> std::vector<T> Values(const std::string& file)
{
    const std::vector<uint8_t> bytes = VeTest::FileBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

class RecordingServices : public MeasuringServices
{
public:
    bool IsActiveState() const override { return active; }
    int GetMultiplayerState() const override { return multiplayerState; }
    int GetNarrationState() const override { return narrationState; }
    void UpdateLengthMeasurements(
        const std::vector<std::vector<AnnotationRecords::Anchor>>& list) override
    {
        publishedLengths.push_back(list);
    }
    void UpdateAngleMeasurements(const std::vector<AnnotationRecords::AngleAnchor>& list) override
    {
        publishedAngles.push_back(list);
    }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    ObjectScene* GetObjectScene() const override { return scene; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return factory; }
    glm::mat4 GetTransform() const override { return transform; }
    glm::mat4 GetInverseTransform() const override { return glm::inverse(transform); }
    float GetScaleFactor() const override { return scale; }
    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const override
    {
        min = boxMin;
        max = boxMax;
    }
    bool HasCurrentProject() const override { return hasCurrent; }
    bool IsCurrentProject() const override { return isCurrent; }
    std::string GetVoxelUnit() const override { return unit; }

    bool active = false;
    int multiplayerState = 0;
    int narrationState = 0;
    std::vector<std::vector<std::vector<AnnotationRecords::Anchor>>> publishedLengths;
    std::vector<std::vector<AnnotationRecords::AngleAnchor>> publishedAngles;
    const StateSync::WorldState* world = nullptr;
    ObjectScene* scene = nullptr;
    LabelTextureFactory* factory = nullptr;
    glm::mat4 transform{1.0f};
    float scale = 1.0f;
    glm::vec3 boxMin{-1.0f}, boxMax{1.0f};
    bool hasCurrent = true;
    bool isCurrent = true;
    std::string unit = "mm";
};

// A sandboxed configuration, a store in a temporary folder, an object scene and a
// manager with recording services.
class MeasuringFixture : public VeTest::ManagerStoreFixture<MeasuringToolManager, RecordingServices>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ManagerStoreFixture::SetUp());
        m_services->scene = &m_scene;
        m_measuring = Reopened();
    }
    void SetVoxelSize(const glm::vec3& size) { WriteDBVec3(m_db, "voxelSize", size); }
    bool Has(const std::string& name) const
    {
        std::string key;
        return m_db.FormKey(name, key) && m_db.Exists(key);
    }
    glm::vec3 StoredVec3(const std::string& name) const
    {
        return ReadDBVec3(m_db, ("default::" + name).c_str(), glm::vec3(-99.0f));
    }
    template <typename T> T Stored(const std::string& name) const
    {
        return m_db.GetValue<T>("default::" + name, T());
    }

    VeTest::ConfigSandbox m_config;
    ObjectScene m_scene;
    std::unique_ptr<MeasuringToolManager> m_measuring;
};
} // namespace MeasuringTest
