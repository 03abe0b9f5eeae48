#pragma once
// What the decoration tests share: services that publish into a world state as the session
// client does and record what they were handed, a store in a temporary folder and a
// manager over both.
#include "foundation/decoratortoolmanager/DecoratorServices.h"
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace DecoratorTest
{
class SharingServices : public DecoratorServices
{
public:
    explicit SharingServices(StateSync::WorldState* shared) : world(shared) {}

    bool IsActiveState() const override { return active; }
    void UpdateArrowDecorations(const std::vector<AnnotationRecords::Arrow>& arrows) override
    {
        publishedArrows.push_back(arrows);
        StateSync::WorldStateFields::SetDecorationListField(
            world->m_sections, StateSync::ArrowDecorationsSection, arrows);
    }
    void UpdateBoxDecorations(const std::vector<AnnotationRecords::Box>& boxes) override
    {
        publishedBoxes.push_back(boxes);
        StateSync::WorldStateFields::SetBoxDecorationsField(
            world->m_sections, StateSync::BoxDecorationsSection, boxes);
    }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    float GetScaleFactor() const override { return scale; }

    StateSync::WorldState* world;
    bool active = false;
    float scale = 1.0f;
    std::vector<std::vector<AnnotationRecords::Arrow>> publishedArrows;
    std::vector<std::vector<AnnotationRecords::Box>> publishedBoxes;
};

// The bytes of one world-state section.
inline std::string SectionBytes(const StateSync::WorldState& world, int index)
{
    const StateSync::SectionedBuffer& sections = world.m_sections;
    const uint64_t start = sections.GetOffsets()[size_t(index)];
    return std::string(sections.GetStream().GetPointerConst() + start,
                       sections.SectionEnd(index) - start);
}

class DecoratorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world.Reset();
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_services = std::make_shared<SharingServices>(&m_world);
        m_decorations.InjectServices(m_services);
        m_decorations.InjectDB(m_db);
    }
    void SetVoxelSize(const glm::vec3& size) { WriteDBVec3(m_db, "voxelSize", size); }
    bool Has(const std::string& name) const { return m_db.Exists("default::" + name); }
    std::string Raw(const std::string& name) const
    {
        std::string bytes;
        m_db.GetRaw("default::" + name, bytes);
        return bytes;
    }
    std::vector<std::string> Keys(const std::string& name) const
    {
        std::vector<std::string> keys;
        for (ProjectIO::DBIterator it = m_db.Seek("default::" + name); it.Valid(); it.Next())
            keys.push_back(it.GetKey());
        return keys;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    StateSync::WorldState m_world;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<SharingServices> m_services;
    DecoratorToolManager m_decorations;
};
} // namespace DecoratorTest
