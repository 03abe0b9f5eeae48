#pragma once
// What the label tests share: services that record what the manager asks and publishes,
// a store in a temporary folder and a manager over both.
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/labelmanager/LabelServices.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "support/ConfigSandbox.h"
#include "support/ManagerStoreFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace LabelTest
{
using Placed = AnnotationRecords::PlacedLabelInfo;

class RecordingServices : public LabelServices
{
public:
    bool IsActiveState() const override { return active; }
    bool IsLearningModuleRunning() const override { return learning; }
    bool IsLearningModuleRecording() const override { return recording; }
    void UpdateLabels(const std::vector<Placed>& labels) override { published.push_back(labels); }
    void RefreshWorldStateKeyFrame() override { ++keyFrameRefreshes; }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return factory; }
    float GetScaleFactor() const override { return scale; }
    float GetUnitCubeScale() const override { return unitCubeScale; }

    bool active = false;
    bool learning = false;
    bool recording = false;
    std::vector<std::vector<Placed>> published;
    int keyFrameRefreshes = 0;
    const StateSync::WorldState* world = nullptr;
    LabelTextureFactory* factory = nullptr;
    float scale = 1.0f;
    float unitCubeScale = 1.0f;
};

// A sandboxed configuration, a store in a temporary folder and a manager with recording
// services over it.
class LabelFixture : public VeTest::ManagerStoreFixture<LabelManager, RecordingServices>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ManagerStoreFixture::SetUp());
        m_labels = Reopened();
    }
    void SetVoxelSize(const glm::vec3& size) { WriteDBVec3(m_db, "voxelSize", size); }
    // Label texts as the import stores them.
    void StoreTexts(const std::vector<std::string>& texts)
    {
        int i = 0;
        for (const std::string& text : texts)
            m_db.SetValue("default::labels::2021-03-04T05:06:0" + std::to_string(i++) + "Z" + text,
                          text);
    }
    // Every key under the experiment's prefix, without "default::".
    std::vector<std::string> Keys(const std::string& prefix) const
    {
        std::vector<std::string> keys;
        for (ProjectIO::DBIterator it = m_db.Seek("default::" + prefix); it.Valid(); it.Next())
            keys.push_back(it.GetKey().substr(9));
        return keys;
    }

    VeTest::ConfigSandbox m_config;
    std::unique_ptr<LabelManager> m_labels;
};
} // namespace LabelTest
