#include "labviewfacade/LabViewHost.h"
#include "support/EngineSandbox.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/LeakSuppressions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

namespace
{
// The volume the tests convert: kWidth x kHeight pixels on kPlanes numbered PNG files.
constexpr int kWidth = 20, kHeight = 12, kPlanes = 8;

void WritePlane(const std::filesystem::path& path, int z)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(kWidth);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
            row[size_t(x)] = png_byte(10 + x + y + z);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The engine loaded and started as a LabVIEW program does, in a sandboxed home.
class LabViewFacadeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (DISPLAY is not set)";
        char missing[512];
        ASSERT_EQ(LabViewHost_Load(&m_host, VE_VELTRIN_LIBRARY, missing, sizeof(missing)), 0)
            << "missing: " << missing;
    }

    void Start()
    {
        m_host.Init();
        VeTest::KeepGLDriverLoaded();
        m_host.ToForeground();
        m_host.Update();
    }

    // A converted project made through the facade from a PNG series; its container path.
    std::filesystem::path CreateProject(const std::string& name)
    {
        const std::filesystem::path images = m_data / "images";
        std::filesystem::create_directories(images);
        for (int z = 0; z < kPlanes; ++z)
            WritePlane(images / ("plane_" + std::to_string(100 + z) + ".png"), z);
        const std::string reference = (images / "plane_100.png").string();
        EXPECT_TRUE(
            m_host.CreateProject(name.c_str(), m_data.Path().c_str(), reference.c_str(), false));
        return m_data / name / (name + ".veg");
    }

    // Runs frames until the crosshair can be placed, that is until the project at path is
    // open and bound; false when it never is.
    bool OpenAndWait(const std::filesystem::path& path)
    {
        m_host.OpenProject(path.c_str());
        for (int frame = 0; frame < 600; ++frame)
        {
            m_host.Update();
            m_host.SetCrosshair(1, 2, 3, false);
            if (m_host.GetCrosshairPositionX() == 1)
                return true;
        }
        return false;
    }

    VeTest::EngineSandbox m_sandbox{VE_DATA_ARCHIVE};
    VeTest::TempDir m_data;
    LabViewHost m_host{};
};

TEST_F(LabViewFacadeTest, TheCrosshairIsPlacedAndReadInVoxelsOfTheOpenedProject)
{
    Start();
    // No project yet: nothing to place, nothing to read.
    m_host.SetCrosshair(4, 5, 6, true);
    m_host.SetROI(1, 1, 1, 2, 2, 2);
    EXPECT_EQ(m_host.GetCrosshairPositionX(), 0);
    EXPECT_EQ(m_host.GetCrosshairPositionZ(), 0);
    m_host.OpenProject(nullptr);
    m_host.Update();

    const std::filesystem::path project = CreateProject("stack");
    ASSERT_TRUE(std::filesystem::exists(project));
    ASSERT_TRUE(OpenAndWait(project));
    EXPECT_FALSE(m_host.IsGoingToClose());

    // Voxel size 1: every voxel of the box comes back as it was set, corners included.
    struct Voxel
    {
        int x, y, z;
    };
    for (const Voxel& v :
         {Voxel{10, 5, 3}, Voxel{0, 0, 0}, Voxel{kWidth - 1, kHeight - 1, 7}, Voxel{19, 0, 4}})
    {
        m_host.SetCrosshair(v.x, v.y, v.z, true);
        m_host.Update();
        EXPECT_EQ(m_host.GetCrosshairPositionX(), v.x);
        EXPECT_EQ(m_host.GetCrosshairPositionY(), v.y);
        EXPECT_EQ(m_host.GetCrosshairPositionZ(), v.z);
    }
    // The region's corners in either order.
    m_host.SetROI(2, 3, 4, 8, 9, 6);
    m_host.SetROI(8, 9, 6, 2, 3, 4);
    m_host.ToBackground();
    m_host.Update();
    m_host.Terminate();
}

TEST_F(LabViewFacadeTest, TerminateStopsTheEngineAndInitStartsItAgain)
{
    Start();
    m_host.Init(); // started already: nothing happens
    m_host.Update();
    const std::filesystem::path project = CreateProject("again");
    ASSERT_TRUE(OpenAndWait(project));
    m_host.Terminate();
    // Without an engine there is no project.
    EXPECT_EQ(m_host.GetCrosshairPositionX(), 0);
    m_host.SetCrosshair(1, 2, 3, true);
    m_host.Terminate(); // not started: nothing happens

    Start();
    ASSERT_TRUE(OpenAndWait(project));
    EXPECT_EQ(m_host.GetCrosshairPositionY(), 2);
    m_host.Terminate();
}

TEST_F(LabViewFacadeTest, UnsupportedOrMissingInputsCreateNoProject)
{
    Start();
    for (const char* extension : {".bmp", ".lif", ".sld", ".txt"})
    {
        SCOPED_TRACE(extension);
        const std::filesystem::path reference = m_data / (std::string("input") + extension);
        std::ofstream(reference) << "not an image";
        testing::internal::CaptureStdout();
        const bool created =
            m_host.CreateProject("unsupported", m_data.Path().c_str(), reference.c_str(), false);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(created);
        EXPECT_EQ(printed, "Unsupported file type.");
    }
    EXPECT_FALSE(m_host.CreateProject(nullptr, m_data.Path().c_str(), "x.png", false));
    EXPECT_FALSE(m_host.CreateProject("x", nullptr, "x.png", false));
    EXPECT_FALSE(m_host.CreateProject("x", m_data.Path().c_str(), nullptr, false));
    m_host.Terminate();
}
TEST_F(LabViewFacadeTest, ProjectsCreatedWhileTheEngineRunsStayInItsLibrary)
{
    Start();
    const std::filesystem::path first = CreateProject("first");
    CreateProject("second");
    // Opening saves the engine's library: it holds the second project too.
    ASSERT_TRUE(OpenAndWait(first));
    std::ifstream in(m_sandbox.Home() / ".local/share/Veltrin/VeltrinProjectsLibrary.json");
    const std::string library((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(library.find("\"first\" : {"), std::string::npos) << library;
    EXPECT_NE(library.find("\"second\" : {"), std::string::npos) << library;
    m_host.Terminate();
}
} // namespace
