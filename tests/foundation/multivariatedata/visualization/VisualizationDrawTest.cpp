// The scatter plot drawn on the software GL: the points of a CSV file's columns stand
// where NumPy's projection of the same columns through the plot's frame and the camera
// puts them.
#include "foundation/multivariatedata/visualization/Visualization.h"

#include "PlotServices.h"
#include "foundation/multivariatedata/CSVReader.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/FileContents.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/gl/EngineScene.h"
#include "support/gl/TargetDraw.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
constexpr int kPlotSize = 128;

struct Blob
{
    glm::dvec2 centre{0.0};
    int pixels = 0;
};

// Bright pixels (the points; grid and axes stay dark) gathered into 8-connected blobs.
std::vector<Blob> FindBlobs(const std::vector<VeTest::RGBA8>& image)
{
    std::vector<int> seen(image.size(), 0);
    const auto bright = [&](int x, int y)
    {
        const VeTest::RGBA8& p = image[size_t(y * kPlotSize + x)];
        return std::max({p.r, p.g, p.b}) > 80;
    };
    std::vector<Blob> blobs;
    for (int y = 0; y < kPlotSize; ++y)
        for (int x = 0; x < kPlotSize; ++x)
        {
            if (seen[size_t(y * kPlotSize + x)] || !bright(x, y))
                continue;
            Blob blob;
            std::vector<glm::ivec2> stack{{x, y}};
            seen[size_t(y * kPlotSize + x)] = 1;
            while (!stack.empty())
            {
                const glm::ivec2 p = stack.back();
                stack.pop_back();
                blob.centre += glm::dvec2(p) + 0.5;
                ++blob.pixels;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const glm::ivec2 q = p + glm::ivec2(dx, dy);
                        if (q.x < 0 || q.y < 0 || q.x >= kPlotSize || q.y >= kPlotSize ||
                            seen[size_t(q.y * kPlotSize + q.x)] || !bright(q.x, q.y))
                            continue;
                        seen[size_t(q.y * kPlotSize + q.x)] = 1;
                        stack.push_back(q);
                    }
            }
            blob.centre /= double(blob.pixels);
            blobs.push_back(blob);
        }
    return blobs;
}

// A picture to look at, where VE_PLOT_PICTURE names a file: binary PPM, top row first.
void KeepPicture(const std::vector<VeTest::RGBA8>& image)
{
    const char* path = std::getenv("VE_PLOT_PICTURE");
    if (!path)
        return;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kPlotSize << " " << kPlotSize << "\n255\n";
    for (int y = kPlotSize - 1; y >= 0; --y)
        for (int x = 0; x < kPlotSize; ++x)
        {
            const VeTest::RGBA8& p = image[size_t(y * kPlotSize + x)];
            out.put(char(p.r)).put(char(p.g)).put(char(p.b));
        }
}

class VisualizationDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ASSERT_EQ(m_target.Init(kPlotSize, kPlotSize, true, false, true, true), 0);
        m_camera = VeTest::FrontCamera();
        m_services->renderer.LoadShaders();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    std::vector<VeTest::RGBA8> DrawFrame(MVD::Visualization& view)
    {
        VeTest::BindAndClear(m_target, kPlotSize, kPlotSize);
        view.Update();
        m_services->renderer.DrawStandalone(m_camera);
        m_services->renderer.Clear(false);
        return VeTest::TargetPixels(m_target, kPlotSize, kPlotSize);
    }

    VeTest::EngineScene m_scene{kPlotSize, kPlotSize};
    Qe::FBO m_target;
    Qe::Camera m_camera;
    std::shared_ptr<PlotServices> m_services = std::make_shared<PlotServices>();
};
} // namespace

TEST_F(VisualizationDraw, PointsStandWhereNumPyProjectsTheirColumns)
{
    static_assert(kPlotSize == 128, "plot_projection.py projects onto 128 pixels");
    VeTest::PythonFixtures numpy((VE_TEST_SOURCE_DIR / "plot_projection.py").string());
    ASSERT_TRUE(numpy.Written()) << VeTest::ReadText(numpy.File("python.log"));
    Ve::Result<MVD::CSVTable> read =
        MVD::CSVReader::Read(VeTest::ReadText(numpy.File("cells.csv")), true, "cells");
    ASSERT_TRUE(read) << read.Reason();
    std::vector<glm::dvec2> expected;
    std::istringstream pixels(VeTest::ReadText(numpy.File("pixels.txt")));
    for (glm::dvec2 p; pixels >> p.x >> p.y;)
        expected.push_back(p);
    ASSERT_EQ(expected.size(), 6u);

    MVD::Visualization view(m_services, read->table);
    view.GetInteractiveObject()->SetFromMatrix(glm::scale(
        glm::translate(glm::mat4(1.0f), glm::vec3(-0.15f, -0.15f, -0.6f)), glm::vec3(0.3f)));
    view.CreateStack();
    const std::vector<VeTest::RGBA8> image = DrawFrame(view);
    KeepPicture(image);

    // Besides the points, only the colour legend is bright: the bar along the cube's edge
    // at x = y = 1, red at its foot and green at its top.
    const auto pixelOf = [](const glm::vec3& p)
    { return (glm::dvec2(p.x, p.y) / double(-p.z) + 1.0) * (kPlotSize / 2.0); };
    const glm::dvec2 foot = pixelOf(view.ToWorld(glm::vec3(1.0f, 1.0f, 0.0f)));
    const glm::dvec2 top = pixelOf(view.ToWorld(glm::vec3(1.0f, 1.0f, 1.0f)));
    std::vector<Blob> blobs, legend;
    for (const Blob& blob : FindBlobs(image))
    {
        const double t = std::clamp(
            glm::dot(blob.centre - foot, top - foot) / glm::dot(top - foot, top - foot), 0.0, 1.0);
        const bool onBar = glm::distance(blob.centre, foot + t * (top - foot)) < 1.5;
        (onBar ? legend : blobs).push_back(blob);
    }
    EXPECT_FALSE(legend.empty());

    // Every point is one blob within a pixel of its projection, and its centre has the
    // point's own hue (the ramp of the fourth column).
    ASSERT_EQ(blobs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto nearest = std::min_element(blobs.begin(), blobs.end(),
                                              [&](const Blob& a, const Blob& b) {
                                                  return glm::distance(a.centre, expected[i]) <
                                                         glm::distance(b.centre, expected[i]);
                                              });
        EXPECT_LT(glm::distance(nearest->centre, expected[i]), 1.0)
            << "row " << i << " at " << nearest->centre.x << "," << nearest->centre.y << " not "
            << expected[i].x << "," << expected[i].y;
        const glm::ivec2 c(nearest->centre);
        const VeTest::RGBA8& p = image[size_t(c.y * kPlotSize + c.x)];
        const glm::ivec4 own = view.GetPoints()[i].color;
        const int strongest = own.r >= own.g && own.r >= own.b ? 0 : own.g >= own.b ? 1 : 2;
        const int got = p.r >= p.g && p.r >= p.b ? 0 : p.g >= p.b ? 1 : 2;
        EXPECT_EQ(got, strongest) << "row " << i;
    }

    // Selected, only the chosen point is drawn, larger, where it stood.
    InteractiveSphere& sphere = *view.GetPoints()[3].sphere;
    sphere.onHoverBegin(true);
    sphere.onRelease();
    const std::vector<Blob> selected = FindBlobs(DrawFrame(view));
    ASSERT_EQ(selected.size(), 1u + legend.size());
    const auto chosen =
        std::find_if(selected.begin(), selected.end(),
                     [&](const Blob& b) { return glm::distance(b.centre, expected[3]) < 1.0; });
    ASSERT_NE(chosen, selected.end());
    const auto own =
        std::find_if(blobs.begin(), blobs.end(),
                     [&](const Blob& b) { return glm::distance(b.centre, expected[3]) < 1.0; });
    ASSERT_NE(own, blobs.end());
    EXPECT_GT(chosen->pixels, own->pixels);
}
