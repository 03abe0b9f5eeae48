// What the measurements draw each frame, as the geometry renderer records it and as the
// software GL shows it; following the world state and coming back from it; picking
// against NumPy's brute-force nearest point.
#include "MeasuringTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegl/GLChecks.h"
#include "sharedconstants/LabelPalette.h"
#include "statesync/WorldStateFields.h"
#include "support/FileContents.h"
#include "support/PythonFixtures.h"
#include "support/gl/EngineScene.h"

#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

using namespace MeasuringTest;

namespace
{
using Vertex = GeometryRenderer::Vertex;

class MeasuringDisplay : public MeasuringFixture
{
protected:
    // The lines recorded, as (from, to, colour) of each index pair.
    struct Line
    {
        glm::vec3 from, to;
        glm::ivec4 colour;
    };
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        const auto& v = m_renderer.GetVertices();
        const auto& indices = m_renderer.GetLineIndices();
        for (size_t i = 0; i + 1 < indices.size(); i += 2)
            lines.push_back({v[size_t(indices[i])].position, v[size_t(indices[i + 1])].position,
                             v[size_t(indices[i])].GetColour()});
        return lines;
    }
    std::vector<Vertex> Points() const
    {
        std::vector<Vertex> points;
        for (int32_t i : m_renderer.GetPointIndices())
            points.push_back(m_renderer.GetVertices()[size_t(i)]);
        return points;
    }
    void Frame()
    {
        m_renderer.Clear(false);
        m_measuring->Update(&m_renderer, nullptr);
    }

    GeometryRenderer m_renderer;
};
} // namespace

TEST_F(MeasuringDisplay, ALegIsARunOfDashesAndTheLabelHangsOnALeaderLine)
{
    m_measuring->AddDistanceMeasurement({{0, 0, 0}, {0.05f, 0, 0}}, {0, 0.05f});
    Frame();
    const glm::ivec4 colour = GetLabelColorIntRGBA(0);
    // The first anchor is drawn twice, then the second.
    const std::vector<Vertex> points = Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].position, points[1].position);
    EXPECT_EQ(points[2].position, glm::vec3(0.05f, 0, 0));
    EXPECT_EQ(points[2].GetColour(), colour);
    EXPECT_FLOAT_EQ(points[2].size, 0.004f);

    // Dashes of 0.024, 0.024 and 0.002 in half, full and half colour, without gaps.
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    const float ends[] = {0.0f, 0.024f, 0.048f, 0.05f};
    for (size_t n = 0; n < 3; ++n)
    {
        EXPECT_NEAR(lines[n].from.x, ends[n], 1e-6f);
        EXPECT_NEAR(lines[n].to.x, ends[n + 1], 1e-6f);
        EXPECT_EQ(lines[n].colour, n == 1 ? colour : colour / 2) << n;
    }
    // Without a label the text sits at the last anchor plus the default offset.
    ASSERT_EQ(m_renderer.GetBillboards().size(), 1u);
    const GeometryRenderer::Billboard& text = m_renderer.GetBillboards()[0];
    EXPECT_EQ(text.rectangle, glm::ivec4(75, 15, 37, 7));
    EXPECT_EQ(m_renderer.GetVertices()[size_t(text.vertex)].position, glm::vec3(0.05f, 0, -0.012f));

    // With a label, a leader line in dark grey runs from the last anchor to it.
    m_measuring->AddDistanceMeasurementLabel({0.05f, 0.1f, 0});
    Frame();
    const std::vector<Line> withLabel = Lines();
    ASSERT_GT(withLabel.size(), 3u);
    EXPECT_EQ(withLabel[3].from, glm::vec3(0.05f, 0, 0));
    EXPECT_EQ(withLabel[3].colour, glm::ivec4(25, 25, 25, 255) / 2);
    EXPECT_EQ(m_renderer.GetVertices()[size_t(m_renderer.GetBillboards()[0].vertex)].position,
              glm::vec3(0.05f, 0.1f, -0.012f));

    // Hidden measurements draw nothing.
    m_measuring->SetMeasurementsVisible(false);
    Frame();
    EXPECT_TRUE(m_renderer.GetVertices().empty());
}

TEST_F(MeasuringDisplay, AnglesShowTheirDegreesAndHoverMarkersSkipTheOrigin)
{
    m_measuring->AddAngleMeasurement({0.1f, 0, 0}, {0, 0, 0}, {0, 0.1f, 0});
    m_measuring->AddAngleMeasurement({0.3f, 0, 0}, {0.2f, 0, 0}, {0.1f, 0, 0});
    Frame();
    ASSERT_EQ(m_renderer.GetBillboards().size(), 2u);
    EXPECT_EQ(m_renderer.GetBillboards()[1].rectangle, glm::ivec4(49, 15, 24, 7));
    EXPECT_FLOAT_EQ(m_measuring->GetAngleMeasurements()[1].angle, 180.0f);

    // The vertex at the origin gets no marker; the second angle's ref1 does.
    m_measuring->FindHover({0, 0, 0}, false);
    m_measuring->FindHover({0.3f, 0.005f, 0}, true);
    EXPECT_EQ(m_measuring->GetHover(false).point, 1);
    EXPECT_EQ(m_measuring->GetHover(true).point, 2);
    Frame();
    const std::vector<Vertex> points = Points();
    size_t markers = 0;
    for (const Vertex& p : points)
        if (p.GetColour() == glm::ivec4(255, 60, 0, 255))
        {
            ++markers;
            EXPECT_EQ(p.position, glm::vec3(0.3f, 0, 0));
            EXPECT_FLOAT_EQ(p.size, 0.006f);
        }
    EXPECT_EQ(markers, 1u);
}

TEST_F(MeasuringDisplay, LabelsAndTheScaleBarFollowTheProject)
{
    m_measuring->AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    m_measuring->AddAngleMeasurementLabel({0.5f, 0.5f, 0});
    m_measuring->ResetScaleBar();
    Frame();
    const glm::vec3 barBefore = m_measuring->GetScaleBar()->GetPosition();
    // The first move from the identity re-places the labels but not the bar.
    m_services->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -2));
    Frame();
    const auto label = m_measuring->GetAngleLabels()[0];
    EXPECT_EQ(label->GetPosition(), glm::vec3(0.5f, 0.5f, -2.012f));
    EXPECT_EQ(m_measuring->GetScaleBar()->GetPosition(), barBefore);
    // Later moves take the bar along.
    m_services->transform = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, -2));
    Frame();
    EXPECT_EQ(label->GetPosition(), glm::vec3(1.5f, 0.5f, -2.012f));
    EXPECT_NEAR(m_measuring->GetScaleBar()->GetPosition().x, barBefore.x + 1.0f, 1e-5f);
}

TEST_F(MeasuringDisplay, TheWorldStateDrivesTheListsUntilTheSessionEnds)
{
    m_measuring->AddDistanceMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    m_measuring->AddDistanceMeasurementLabel({0.5f, 0, 0});
    StateSync::WorldState world;
    world.Reset();
    m_services->world = &world;
    const StateSync::LengthMeasurements shared = {{{{5, 0, 0}, 0, 0}, {{5, 2, 0}, 2, 2}},
                                                  {{{7, 0, 0}, 0, 0}, {{7, 0, 3}, 3, 3}}};
    ASSERT_TRUE(StateSync::WorldStateFields::SetLengthMeasurementsField(
        world.m_sections, StateSync::LengthMeasurementsSection, shared));
    ASSERT_TRUE(StateSync::WorldStateFields::SetAngleMeasurementsField(
        world.m_sections, StateSync::AngleMeasurementsSection,
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 90.0f}}));
    world.m_changed = true;
    m_services->multiplayerState = 2;
    Frame();
    ASSERT_EQ(m_measuring->GetDistanceMeasurements().size(), 2u);
    EXPECT_EQ(m_measuring->GetAngleMeasurements().size(), 1u);
    EXPECT_TRUE(m_measuring->GetDistanceLabels().empty());
    EXPECT_TRUE(m_scene.GetGroup("DistanceMeasurementLabels").empty());
    // Nothing of it is stored.
    EXPECT_EQ(Stored<int32_t>("numberOfMeasurements"), 1);

    // The session ends: the project's own measurement and label come back.
    world.m_changed = false;
    m_services->multiplayerState = 0;
    Frame();
    ASSERT_EQ(m_measuring->GetDistanceMeasurements().size(), 1u);
    EXPECT_TRUE(m_measuring->GetAngleMeasurements().empty());
    EXPECT_EQ(m_measuring->GetDistanceLabels().size(), 1u);

    // A section that does not decode leaves the list as it was.
    // (a count of five lists and nothing after it)
    world.m_sections.SetSection(StateSync::LengthMeasurementsSection, 4,
                                [](Qe::FileHandle& file)
                                {
                                    int32_t five = 5;
                                    QeSerialisation::Write(file, five);
                                });
    world.m_changed = true;
    Frame();
    EXPECT_EQ(m_measuring->GetDistanceMeasurements().size(), 1u);
}

TEST_F(MeasuringDisplay, PickingAgreesWithNumPysNearestPoint)
{
    const VeTest::PythonFixtures reference(
        (VE_TEST_SOURCE_DIR / "measurement_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<float> placement = Values<float>(reference.File("placement.f32"));
    const std::vector<float> anchors = Values<float>(reference.File("anchors.f32"));
    const std::vector<float> queries = Values<float>(reference.File("queries.f32"));
    const std::vector<int32_t> picks = Values<int32_t>(reference.File("picks.i32"));
    ASSERT_EQ(placement.size(), 16u);
    std::memcpy(&m_services->transform[0][0], placement.data(), 64);
    ConfigManager::SetBoolVariable("demoMode", true); // nothing to store
    for (size_t c = 0; c < 1000; ++c)
    {
        std::vector<glm::vec3> points;
        for (size_t k = 0; k < 10; ++k)
        {
            const size_t i = 3 * (c * 10 + k);
            points.emplace_back(anchors[i], anchors[i + 1], anchors[i + 2]);
        }
        m_measuring->AddDistanceMeasurement(points, {});
    }
    size_t compared = 0, hits = 0;
    for (size_t q = 0; q < picks.size(); ++q)
    {
        if (picks[q] == -2)
            continue;
        const glm::vec3 point(queries[3 * q], queries[3 * q + 1], queries[3 * q + 2]);
        const MeasurementHover* hover = m_measuring->FindHover(point, q % 2 == 1);
        const int32_t found = hover->kind == 1 ? hover->measurement * 10 + hover->anchor : -1;
        EXPECT_EQ(found, picks[q]) << "query " << q;
        ++compared;
        hits += picks[q] >= 0 ? 1 : 0;
    }
    EXPECT_GT(compared, 450u);
    EXPECT_GT(hits, 100u);
    EXPECT_TRUE(m_measuring->GetHoverActive());
}

TEST_F(MeasuringDisplay, EquallyNearPointsGoToTheFirstAndDistancesBeforeAngles)
{
    m_measuring->AddDistanceMeasurement({{0.004f, 0, 0}, {1, 0, 0}}, {});
    m_measuring->AddDistanceMeasurement({{-0.004f, 0, 0}, {1, 1, 0}}, {});
    m_measuring->AddAngleMeasurement({0, 0.004f, 0}, {5, 5, 5}, {6, 5, 5});
    const MeasurementHover* hover = m_measuring->FindHover({0, 0, 0}, false);
    EXPECT_EQ(hover->kind, 1);
    EXPECT_EQ(hover->measurement, 0);
    m_measuring->AddAngleMeasurement({0, 0.003f, 0}, {5, 5, 5}, {6, 5, 5});
    hover = m_measuring->FindHover({0, 0, 0}, false);
    EXPECT_EQ(hover->kind, 2);
    EXPECT_EQ(hover->measurement, 1);
    EXPECT_EQ(hover->point, 2);
    // Nothing within the radius clears the record; a list change clears both.
    EXPECT_EQ(m_measuring->FindHover({0.5f, 0.5f, 0.5f}, false)->kind, 0);
    m_measuring->FindHover({0, 0, 0}, true);
    m_measuring->UndoLastAngleMeasurement();
    EXPECT_EQ(m_measuring->GetHover(true).kind, 0);
    EXPECT_FALSE(m_measuring->GetHoverActive());
    m_measuring->DeleteHoveredMeasurement(true);
    EXPECT_EQ(m_measuring->GetAngleMeasurements().size(), 1u);
}

namespace
{
constexpr int kPixels = 64;

// What the sRGB target holds for a colour drawn at an alpha over black (blended in
// linear light).
int OverBlack(int c, double alpha)
{
    const auto linear = [](double v)
    { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = alpha / 255.0 * linear(c / 255.0);
    const double encoded = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return int(std::lround(255.0 * encoded));
}

class MeasuringPicture : public MeasuringDisplay
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Valid()) << m_gl.Error();
        MeasuringDisplay::SetUp();
        ASSERT_EQ(m_target.Init(kPixels, kPixels, true, false, true, true), 0);
        m_renderer.LoadShaders();
        // The plane z = -0.2 seen 0.4 units wide: 160 pixels per unit, so a dash of 0.024
        // is about four pixels long.
        m_camera = VeTest::FrontCamera();
        m_camera.SetClipPlanes(0.05f, 10.0f);
        m_camera.UpdateProjectionMatrix();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }
    std::vector<VeTest::RGBA8> Draw()
    {
        m_target.Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, kPixels, kPixels);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Frame();
        m_renderer.DrawStandalone(m_camera);
        m_target.BindForRead();
        return VeTest::ReadPixels(0, 0, kPixels, kPixels);
    }
    static int Column(float x) { return int((x / 0.2f + 1.0f) * kPixels / 2.0f); }

    VeTest::EngineScene m_gl{kPixels, kPixels};
    Qe::FBO m_target;
    Qe::Camera m_camera;
};
} // namespace

TEST_F(MeasuringPicture, TheLegShowsAlternatingHalfAndFullDashesInTheMeasurementsColour)
{
    m_measuring->AddDistanceMeasurement({{-0.06f, 0.0f, -0.2f}, {0.06f, 0.0f, -0.2f}}, {});
    const std::vector<VeTest::RGBA8> pixels = Draw();
    const glm::ivec3 colour = GetLabelColorInt(0);
    // The middle of each of the five dashes, on both rows the line covers. Their pixel
    // centres lie at two thirds of the band's half-width (0.75 pixels), where the line's
    // edge fade (smoothstep from 0.6 to 1) leaves 92.6 % of its alpha.
    const double edge = 1.0 - 0.07407;
    for (int n = 0; n < 5; ++n)
    {
        const int x = Column(-0.06f + 0.024f * (float(n) + 0.5f));
        for (int y : {31, 32})
        {
            const VeTest::RGBA8& p = pixels[size_t(y * kPixels + x)];
            const bool full = n % 2 == 1;
            const double alpha = (full ? 255.0 : 127.0) * edge;
            const glm::ivec3 c = full ? colour : colour / 2;
            const glm::ivec3 expected(OverBlack(c.r, alpha), OverBlack(c.g, alpha),
                                      OverBlack(c.b, alpha));
            EXPECT_NEAR(p.r, expected.r, 3) << "dash " << n << " row " << y;
            EXPECT_NEAR(p.g, expected.g, 3) << "dash " << n << " row " << y;
            EXPECT_NEAR(p.b, expected.b, 3) << "dash " << n << " row " << y;
        }
    }
    // Nothing beside the line or past its ends.
    for (const auto& [x, y] : {std::pair{Column(0.0f), 40}, std::pair{Column(0.0f), 24},
                               std::pair{Column(-0.09f), 32}, std::pair{Column(0.09f), 31}})
    {
        const VeTest::RGBA8& p = pixels[size_t(y * kPixels + x)];
        EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
    }
}
