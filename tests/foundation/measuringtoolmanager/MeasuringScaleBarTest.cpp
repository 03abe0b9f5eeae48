// The scale bar's length snapped to round numbers of a metric unit, its label text and its
// transform in project space.
#include "MeasuringTestSupport.h"

#include <glm/gtc/matrix_transform.hpp>

using namespace MeasuringTest;

namespace
{
class ScaleBar : public MeasuringFixture
{
protected:
    // Scales the bar as two hands do (the move runs the snapping).
    void ScaleTo(float scale)
    {
        m_measuring->GetScaleBar()->SetFromMatrix(
            glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, -1.0f)) *
            glm::scale(glm::mat4(1.0f), glm::vec3(scale)));
    }
};
} // namespace

TEST_F(ScaleBar, ItSnapsToTheRoundLengthsOfItsUnit)
{
    m_services->unit = "\xCE\xBCm";
    m_services->scale = 0.001f;
    m_measuring->ResetScaleBar();
    EXPECT_EQ(m_measuring->GetScaleBarText(), "100 \xCE\xBCm");
    EXPECT_FLOAT_EQ(m_measuring->GetScaleBar()->GetScale(), 0.1f);

    // Each row: the voxel unit, the project's scale, the bar's scale, the text and the
    // snapped scale.
    struct Case
    {
        const char* unit;
        float projectScale;
        float barScale;
        const char* text;
        float snapped;
    };
    const Case cases[] = {
        {"\xCE\xBCm", 0.001f, 0.0123f, "10 \xCE\xBCm", 0.01f},
        {"\xCE\xBCm", 0.001f, 0.1044f, "100 \xCE\xBCm", 0.1f},
        {"\xCE\xBCm", 0.001f, 0.1046f, "110 \xCE\xBCm", 0.11f},
        {"\xCE\xBCm", 0.001f, 0.105f, "110 \xCE\xBCm", 0.11f},
        {"\xCE\xBCm", 0.001f, 0.124f, "120 \xCE\xBCm", 0.12f},
        {"\xCE\xBCm", 0.001f, 0.013f, "15 \xCE\xBCm", 0.015f},
        {"\xCE\xBCm", 0.001f, 0.0074f, "7 \xCE\xBCm", 0.007f},
        // Read from a micro sign in UTF-8 or Latin-1 alike.
        {"\xC2\xB5m", 0.001f, 0.0074f, "7 \xCE\xBCm", 0.007f},
        {"\xB5m", 0.001f, 0.0074f, "7 \xCE\xBCm", 0.007f},
        {"nm", 0.001f, 0.25f, "250 nm", 0.25f},
        {"mm", 2.0f, 10.0f, "5 mm", 10.0f},
        {"mm", 1.0f, 50.0f, "5 cm", 50.0f},
        // Whole metres show their unit too.
        {"m", 1.0f, 2.0f, "2 m", 2.0f},
        // Counting in voxels: the length in project units.
        {"", 0.5f, 3.7f, "7 voxels", 3.5f},
        // Below half a unit the bar keeps one unit rather than collapsing to nothing.
        {"", 1.0f, 0.4f, "1 voxels", 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.barScale);
        m_services->unit = c.unit;
        m_services->scale = c.projectScale;
        ScaleTo(c.barScale);
        EXPECT_EQ(m_measuring->GetScaleBarText(), c.text);
        EXPECT_NEAR(m_measuring->GetScaleBar()->GetScale(), c.snapped, 1e-6f * c.snapped);
        EXPECT_NEAR(m_measuring->GetScaleBar()->m_secondScale, c.snapped / c.projectScale,
                    1e-5f * c.snapped / c.projectScale);
    }
}

TEST_F(ScaleBar, ItStartsAtTheBoxCornerAndKeepsItsPoseInProjectSpace)
{
    m_services->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -2)) *
                            glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(0.01f));
    m_services->scale = 0.01f;
    m_services->boxMin = glm::vec3(-10, -5, -2);
    m_measuring->ResetScaleBar();
    const auto bar = m_measuring->GetScaleBar();
    const glm::vec3 corner(m_services->transform * glm::vec4(-10, -5, -2, 1));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(bar->GetPosition()[c], corner[c], 1e-6f);
    // 0.1 world units are 10 project units of a millimetre: "1 cm".
    EXPECT_EQ(m_measuring->GetScaleBarText(), "1 cm");
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(bar->m_secondPosition[c], glm::vec3(-10, -5, -2)[c], 1e-4f);
    // The bar in project space is the world bar taken back through the placement.
    const glm::mat4 world = m_services->transform * bar->GetSecondModelMatrix();
    const glm::mat4 model = bar->GetModelMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(world[c][r], model[c][r], 1e-5f) << c << "," << r;
    EXPECT_EQ(bar->m_secondRotation[3][3], 1.0f);

    // Without a current project the bar is left as it is.
    m_services->hasCurrent = false;
    bar->SetFromMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(0.37f)));
    EXPECT_FLOAT_EQ(bar->GetScale(), 0.37f);
    EXPECT_EQ(m_measuring->GetScaleBarText(), "1 cm");
}
