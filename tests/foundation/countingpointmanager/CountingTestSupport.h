#pragma once
// What the counting tests share: services that record what the managers ask and publish,
// a store in a temporary folder, and the byte forms of the records written by hand.
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/countingpointmanager/CountingServices.h"
#include "projectfileio/DBAccessor.h"
#include "statesync/WorldState.h"
#include "support/ConfigSandbox.h"
#include "support/TempDir.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CountingTest
{
class RecordingServices : public CountingServices
{
public:
    bool IsActiveState() const override { return active; }
    void UpdateCountingPoints(const std::vector<AnnotationRecords::ColorPoint>& points) override
    {
        published.push_back(points);
    }
    void UpdateCountingPointColorMap(const std::map<int, int>& counts) override
    {
        publishedCounts.push_back(counts);
    }
    void UpdateCountingPointUniqueID(int id) override { publishedIDs.push_back(id); }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    CountProofreader* GetBoundProofreader() const override { return proofreader; }
    CountProofreader* GetCurrentProofreader() const override { return proofreader; }
    glm::vec3 GetMin() const override { return roiMin; }
    glm::vec3 GetMax() const override { return roiMax; }
    bool GetIsRoiDrawn() const override { return roiDrawn; }
    bool GetShowRoi() const override { return showRoi; }
    void SetShowRoi(bool show) override { showRoi = show; }
    std::vector<glm::vec4> GetCutPlaneList() const override { return planes; }
    void GetBoundingBox(glm::vec3& a, glm::vec3& b) const override
    {
        a = boxA;
        b = boxB;
    }
    void SetRoi(const glm::vec3& min, const glm::vec3& max) override { volumeRoi = {min, max}; }
    void EnableRoiOption(bool enable) override { roiOption = enable; }
    void SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool reset) override
    {
        roiTransform = {min, max};
        roiTransformReset = reset;
    }
    void PushTextline(const std::string& line) override { lines.push_back(line); }
    DenseVoxelRenderer* GetDVR() const override { return dvr; }
    glm::ivec3 GetBlockSize() const override { return blockSize; }

    bool active = false;
    std::vector<std::vector<AnnotationRecords::ColorPoint>> published;
    std::vector<std::map<int, int>> publishedCounts;
    std::vector<int> publishedIDs;
    const StateSync::WorldState* world = nullptr;
    CountProofreader* proofreader = nullptr;
    glm::vec3 roiMin{-1.0f}, roiMax{1.0f};
    bool roiDrawn = false;
    bool showRoi = false;
    std::vector<glm::vec4> planes;
    glm::vec3 boxA{-1.0f}, boxB{1.0f};
    std::pair<glm::vec3, glm::vec3> volumeRoi{glm::vec3(0.0f), glm::vec3(0.0f)};
    bool roiOption = false;
    std::pair<glm::vec3, glm::vec3> roiTransform{glm::vec3(0.0f), glm::vec3(0.0f)};
    bool roiTransformReset = false;
    std::vector<std::string> lines;
    DenseVoxelRenderer* dvr = nullptr;
    glm::ivec3 blockSize{16};
};

// Little-endian bytes of int32 and float32 values, as the records hold them.
class Bytes
{
public:
    Bytes& Int(int32_t v)
    {
        Append(&v);
        return *this;
    }
    Bytes& Float(float v)
    {
        Append(&v);
        return *this;
    }
    Bytes& Vec3(const glm::vec3& v) { return Float(v.x).Float(v.y).Float(v.z); }
    const std::string& Get() const { return m_bytes; }

private:
    template <typename T> void Append(const T* v)
    {
        char raw[4];
        std::memcpy(raw, v, 4);
        m_bytes.append(raw, 4);
    }
    std::string m_bytes;
};

// A sandboxed configuration, a store in a temporary folder and a manager with recording
// services whose proofreader shares the store.
class CountingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_services = std::make_shared<RecordingServices>();
        m_services->proofreader = &m_proofreader;
        m_proofreader.InjectServices(m_services);
        m_proofreader.InjectDB(m_db);
        m_counting.InjectServices(m_services);
        m_counting.InjectDB(m_db);
    }
    std::string Raw(const std::string& key) const
    {
        std::string value;
        return m_db.GetRaw(key, value) ? value : std::string("<absent>");
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<RecordingServices> m_services;
    CountProofreader m_proofreader;
    CountingPointManager m_counting;
};
} // namespace CountingTest
