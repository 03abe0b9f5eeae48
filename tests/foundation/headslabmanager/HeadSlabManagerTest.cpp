#include "foundation/headslabmanager/HeadSlabManager.h"
#include "foundation/headslabmanager/SlabProject.h"

#include "configsettings/ConfigManager.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/PythonFixtures.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace
{
template <typename T> std::vector<T> Values(const std::string& file)
{
    const std::vector<uint8_t> bytes = VeTest::FileBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

glm::mat4 MatrixAt(const float* f)
{
    glm::mat4 m;
    std::memcpy(&m[0][0], f, 16 * sizeof(float));
    return m;
}

// A project that keeps the planes it is handed.
class RecordingProject : public SlabProject
{
public:
    ITransformation* GetTransformation() const override { return placement; }
    void SetSlab(const glm::vec4& first, const glm::vec4& second, bool share) override
    {
        slabs.push_back({first, second});
        shared = share;
    }

    ITransformation* placement = nullptr;
    std::vector<std::pair<glm::vec4, glm::vec4>> slabs;
    bool shared = false;
};

bool Between(const std::pair<glm::vec4, glm::vec4>& planes, const glm::vec3& x)
{
    return glm::dot(glm::vec3(planes.first), x) + planes.first.w >= 0.0f &&
           glm::dot(glm::vec3(planes.second), x) + planes.second.w >= 0.0f;
}

class HeadSlab : public testing::Test
{
protected:
    void SetUp() override
    {
        m_placement.SetScale(1.0f);
        m_project.placement = &m_placement;
    }

    VeTest::ConfigSandbox m_config;
    UserCoordinateFrameTransformation m_placement;
    RecordingProject m_project;
    Qe::VRWorldTransform m_world;
    HeadSlabManager m_slab;
};
} // namespace

TEST_F(HeadSlab, PlanesForRotatedAndScaledPlacementsAgreeWithNumPy)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "slab_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<float> cases = Values<float>(reference.File("cases.f32"));
    const std::vector<double> planes = Values<double>(reference.File("planes.f64"));
    const std::vector<float> points = Values<float>(reference.File("points.f32"));
    const std::vector<uint8_t> inside = VeTest::FileBytes(reference.File("inside.u8"));
    const size_t count = planes.size() / 8;
    ASSERT_EQ(count, 24u);
    ASSERT_EQ(cases.size(), count * 43);
    ASSERT_EQ(inside.size(), count * 64);
    for (size_t c = 0; c < count; ++c)
    {
        const float* f = &cases[c * 43];
        UserCoordinateFrameTransformation placement;
        placement.SetRotation(MatrixAt(f));
        placement.SetPosition({f[16], f[17], f[18]});
        placement.SetScale(f[19]);
        placement.SetCorrectionScale({f[20], f[21], f[22]});
        std::pair<glm::vec4, glm::vec4> got;
        ASSERT_TRUE(HeadSlabManager::ComputePlanes(MatrixAt(f + 23), {f[39], f[40], f[41]}, f[42],
                                                   placement, got));
        const double* want = &planes[c * 8];
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(got.first[i], want[i], 2e-5 * std::max(1.0, std::abs(want[i])))
                << "case " << c << " near plane " << i;
            EXPECT_NEAR(got.second[i], want[4 + i], 2e-5 * std::max(1.0, std::abs(want[4 + i])))
                << "case " << c << " far plane " << i;
        }
        for (size_t k = 0; k < 64; ++k)
        {
            const float* x = &points[(c * 64 + k) * 3];
            EXPECT_EQ(Between(got, {x[0], x[1], x[2]}), inside[c * 64 + k] != 0)
                << "case " << c << " point " << k;
        }
    }
}

TEST_F(HeadSlab, TheHeadAtTheOriginLookingDownZKeepsTheTenthBehindTheNearPlane)
{
    ConfigManager::SetFloatVariable("slabWidthL", 0.1f);
    ConfigManager::SetFloatVariable("slabWidthR", 0.3f);
    m_slab.SetIsEnabled(true);
    m_slab.Update(&m_world, &m_project);
    ASSERT_EQ(m_project.slabs.size(), 1u);
    EXPECT_TRUE(m_project.shared);
    const auto& planes = m_project.slabs[0];
    EXPECT_EQ(planes.first, glm::vec4(0, 0, -1, -0.4f));
    EXPECT_NEAR(planes.second.z, 1.0f, 1e-6f);
    EXPECT_NEAR(planes.second.w, 0.5f, 1e-6f);
    struct Case
    {
        float z;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{
             {-0.39f, false}, {-0.41f, true}, {-0.45f, true}, {-0.49f, true}, {-0.51f, false}})
        EXPECT_EQ(Between(planes, {0.3f, -2.0f, c.z}), c.kept) << c.z;

    // The hand's width is read every frame.
    m_slab.SetIsRightHand(true);
    m_slab.Update(&m_world, &m_project);
    ASSERT_EQ(m_project.slabs.size(), 2u);
    EXPECT_NEAR(m_project.slabs[1].second.w, 0.7f, 1e-6f);
    ConfigManager::SetFloatVariable("slabWidthR", 0.2f);
    m_slab.Update(&m_world, &m_project);
    EXPECT_NEAR(m_project.slabs[2].second.w, 0.6f, 1e-6f);

    // The world turned about +z and moved: the slab follows the anchor and the view.
    m_world.SetBaseMatrix(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
    m_world.SetAnchorPoint({1.0f, 2.0f, 3.0f});
    m_slab.Update(&m_world, &m_project);
    const glm::vec3 forward = -glm::vec3(m_world.GetMatrix()[2]);
    const glm::vec3 eye = m_world.GetAnchorWorldPosition();
    EXPECT_TRUE(Between(m_project.slabs[3], eye + 0.5f * forward));
    EXPECT_FALSE(Between(m_project.slabs[3], eye + 0.3f * forward));
    EXPECT_FALSE(Between(m_project.slabs[3], eye + 0.7f * forward));
}

TEST_F(HeadSlab, NothingIsPlacedWhileDisabledOrWithoutAViewingDirection)
{
    EXPECT_FALSE(m_slab.GetIsEnabled());
    EXPECT_FALSE(m_slab.GetIsRightHand());
    m_slab.Update(&m_world, &m_project);
    EXPECT_TRUE(m_project.slabs.empty());

    m_slab.SetIsEnabled(true);
    m_slab.Update(nullptr, &m_project);
    m_slab.Update(&m_world, nullptr);
    RecordingProject unplaced;
    m_slab.Update(&m_world, &unplaced);
    EXPECT_TRUE(m_project.slabs.empty());
    EXPECT_TRUE(unplaced.slabs.empty());

    // A base matrix without a third column, and a placement flattened to nothing.
    m_world.SetBaseMatrix(glm::mat4(0.0f));
    m_slab.Update(&m_world, &m_project);
    EXPECT_TRUE(m_project.slabs.empty());
    m_world.SetBaseMatrix(glm::mat4(1.0f));
    m_placement.SetCorrectionScale(glm::vec3(0.0f));
    m_slab.Update(&m_world, &m_project);
    EXPECT_TRUE(m_project.slabs.empty());
    m_placement.SetCorrectionScale(glm::vec3(1.0f));
    m_slab.Update(&m_world, &m_project);
    EXPECT_EQ(m_project.slabs.size(), 1u);
}
