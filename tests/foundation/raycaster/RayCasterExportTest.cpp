// Sites with their quantities, labels and handles, and the export of all sites as a table
// that Python's csv module reads and a 1024 x 1024 picture that PIL reads.
#include "RayCasterTestSupport.h"

#include "capture/CaptureManager.h"
#include "foundation/raycaster/RayCasterUnits.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/FakeCaptureRenderer.h"
#include "support/FileContents.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace RayCasterTest;

namespace
{
const std::string kMicrometre = "\xCE\xBCm";

// What export_check.py found in a table and a picture ("-" for none), one item a line.
std::vector<std::string> CheckWithPython(const std::filesystem::path& table,
                                         const std::string& picture,
                                         const std::filesystem::path& folder)
{
    const std::filesystem::path script =
        std::filesystem::path(VE_PROJECT_DIR) / "tests/foundation/raycaster/export_check.py";
    const std::filesystem::path summary = folder / "summary.txt";
    const std::string command = "timeout 120 /usr/bin/python3 '" + script.string() + "' '" +
                                table.string() + "' '" + picture + "' '" + summary.string() +
                                "' > '" + (folder / "python.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << VeTest::ReadText((folder / "python.log").string());
    std::vector<std::string> lines;
    std::istringstream in(VeTest::ReadText(summary.string()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class RayCasterExport : public testing::Test
{
protected:
    void Open(const std::string& name, const std::string& unit)
    {
        m_project = ProjectIO::CreateProject(m_folder.Path(), name, false);
        m_project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(16), 1, 1);
        m_project.SetVoxelSize(1.0f, 1.0f, 1.0f);
        ProjectIO::DBAccessor db = m_project.GetDBAccessor();
        db.SetValue<std::string>("voxelUnit", unit);
        db.SetValue<float>("sampleWeight", 2.0f);
        db.SetNamedValue<uint64_t>("estimatedGrayLevelCh1", 123456);
        m_services->project = m_project;
    }
    // A cast of a flat layer, kept as a site at once.
    void CastSite(float x)
    {
        m_caster->SetFrame(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 4.0f, 2.0f)));
        m_caster->SetPendingSite(true);
        FeedLayer(
            *m_caster, 4, 32, [](int, int) { return 8; }, [](int, int) { return 23; });
        m_caster->Update(0.0f);
    }
    std::filesystem::path Documents(const std::string& file) const
    {
        return Qe::FileSystem::GetAbsolutePath(file, Qe::Location::Documents);
    }
    void SetUp() override
    {
        m_services = std::make_shared<RecordingServices>();
        m_services->scene = &m_scene;
        m_services->capture = &m_capture;
        m_caster = std::make_unique<RayCaster>(m_services);
        m_renderer.render = [this](glm::ivec2 size, bool)
        {
            ++m_rendered;
            Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, 1));
            for (int y = 0; y < size.y; ++y)
            {
                uint8_t* row = frame.GetScanLinePtr(y, 0, true);
                for (int x = 0; x < size.x; ++x)
                {
                    row[3 * x] = 200;
                    row[3 * x + 1] = uint8_t(y * 255 / size.y);
                    row[3 * x + 2] = 10;
                }
            }
            return frame;
        };
    }

    VeTest::EngineSandbox m_sandbox{{}};
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    ProjectIO::Project m_project;
    ObjectScene m_scene;
    CaptureManager m_capture{nullptr};
    VeTest::FakeCaptureRenderer m_renderer;
    int m_rendered = 0;
    std::shared_ptr<RecordingServices> m_services;
    std::unique_ptr<RayCaster> m_caster;
};
} // namespace

TEST_F(RayCasterExport, SitesShowTheirQuantitiesAndGetAHandleBesideTheFrame)
{
    Open("sample", kMicrometre);
    for (float x : {0.0f, 10.0f, 20.0f})
        CastSite(x);
    ASSERT_EQ(m_caster->GetSiteResults().size(), 3u);
    const auto& sites = m_caster->GetSites();
    ASSERT_EQ(sites.size(), 3u);
    // The label: five lines, the unit in UTF-8, the last line without a break.
    const std::string& text = sites[2].text;
    EXPECT_EQ(text.rfind("Average Thickness: ", 0), 0u) << text;
    EXPECT_NE(text.find(" " + kMicrometre + "\nBasis Weight: "), std::string::npos) << text;
    EXPECT_NE(text.find(" g/m\xC2\xB2\nAverage Porosity: "), std::string::npos) << text;
    EXPECT_NE(text.find(" g/cc\nCapacity: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), " cc/g");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    // Each handle stands at frame (1.3, 1, 1.3), numbered in order, grabbable in the scene.
    ASSERT_NE(sites[2].marker, nullptr);
    EXPECT_EQ(sites[2].marker->index, 2);
    EXPECT_NEAR(sites[2].marker->m_secondPosition.x, 20.0f + 2.6f, 1e-5f);
    EXPECT_EQ(m_scene.GetGroup("Default").size(), 3u);
    // Deleting the saved sites removes the handles and the results.
    m_caster->ClearSites();
    m_caster->RemoveSiteMarkers();
    EXPECT_TRUE(m_scene.GetGroup("Default").empty());
    EXPECT_TRUE(m_caster->GetSiteResults().empty());
    EXPECT_EQ(m_services->publishedTransforms.back(), glm::mat4(1.0f));
}

TEST_F(RayCasterExport, TheTableAndThePictureAreReadBackByPython)
{
    Open("sample", kMicrometre);
    CastSite(0.0f);
    CastSite(10.0f);
    m_caster->SetExportRequested(true);
    m_caster->Update(0.0f);
    const std::filesystem::path table = Documents(m_caster->GetLastExportBase() + ".csv");
    ASSERT_TRUE(std::filesystem::exists(table)) << table;
    EXPECT_EQ(table.parent_path().filename(), "RayCaster");
    EXPECT_EQ(table.filename().string().rfind("sample", 0), 0u);
    EXPECT_EQ(m_services->shown, std::vector<std::string>{"Exported CSV/2000"});
    // The header names micrometres in Latin-1.
    const std::string bytes = VeTest::ReadText(table.string());
    EXPECT_NE(bytes.find("Average Thickness (\xC2\xB5m), Average Porosity"), std::string::npos);
    // While the picture is pending the labels show numbers and nothing is written again.
    const auto receiver = m_capture.GetCaptureReceiver();
    EXPECT_TRUE(m_caster->GetExportRequested());
    m_caster->Update(0.0f);
    EXPECT_EQ(m_capture.GetCaptureReceiver(), receiver);
    EXPECT_EQ(m_services->shown.size(), 1u);
    // The next frame delivers the picture; a worker writes it and ends the export.
    m_capture.DoOffScreenRender(&m_renderer);
    TaskManager::GetInstance().WaitForAll();
    EXPECT_FALSE(m_caster->GetExportRequested());
    EXPECT_FALSE(m_capture.GetIsThumbnailCapture());
    m_capture.DoOffScreenRender(&m_renderer);
    EXPECT_EQ(m_rendered, 1);
    const std::filesystem::path picture = Documents(m_caster->GetLastExportBase() + ".png");
    const std::vector<std::string> found =
        CheckWithPython(table, picture.string(), m_folder.Path());
    ASSERT_GE(found.size(), 7u);
    EXPECT_EQ(found[0], "crlf 3");
    EXPECT_EQ(found[1], "rows 2");
    EXPECT_EQ(found[2], "columns 14");
    EXPECT_EQ(found[3], "unit Average Thickness (\xC2\xB5m)");
    EXPECT_EQ(found[4].rfind("site sample 1 ", 0), 0u) << found[4];
    EXPECT_EQ(found[5].rfind("site sample 2 ", 0), 0u) << found[5];
    // The total gray-level estimate is the last column.
    EXPECT_EQ(found[4].substr(found[4].size() - 7), " 123456");
    EXPECT_EQ(found[6], "picture 1024 1024 RGB");
    EXPECT_EQ(found[7].rfind("pixel (200, 127, 10)", 0), 0u) << found[7];
}

TEST_F(RayCasterExport, WithoutUnitOrResultsTheHeaderSaysSoAndNamesAreQuoted)
{
    // A project without a unit and with a comma in its name, no sites stored.
    Open("left, right", "");
    m_caster->SetExportRequested(true);
    m_caster->Update(0.0f);
    std::filesystem::path table = Documents(m_caster->GetLastExportBase() + ".csv");
    const std::string bytes = VeTest::ReadText(table.string());
    EXPECT_EQ(bytes.rfind("Filename, Site Number, Basis Weight (g/unknown unit), Average "
                          "Thickness (unknown Unit)",
                          0),
              0u);
    EXPECT_NE(bytes.find("Gray Level Sum, Cross-Sectional Area (unknown Unit),Site Gray"),
              std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
    // One site: the name is one field of the row.
    m_capture.DoOffScreenRender(&m_renderer);
    TaskManager::GetInstance().WaitForAll();
    CastSite(0.0f);
    m_caster->SetExportRequested(true);
    m_caster->Update(0.0f);
    table = Documents(m_caster->GetLastExportBase() + ".csv");
    const std::vector<std::string> found = CheckWithPython(table, "-", m_folder.Path());
    ASSERT_GE(found.size(), 5u);
    EXPECT_EQ(found[1], "rows 1");
    EXPECT_EQ(found[4].rfind("site left, right 1 ", 0), 0u) << found[4];
    // No quantity is NaN or infinite, whatever is missing (no weight, no gray estimate).
    EXPECT_EQ(found[4].find("nan"), std::string::npos) << found[4];
    EXPECT_EQ(found[4].find("inf"), std::string::npos) << found[4];
}

TEST_F(RayCasterExport, WithoutACaptureTheExportEndsWithTheTable)
{
    Open("sample", "mm");
    m_services->capture = nullptr;
    CastSite(0.0f);
    m_caster->SetExportRequested(true);
    m_caster->Update(0.0f);
    EXPECT_FALSE(m_caster->GetExportRequested());
    EXPECT_TRUE(std::filesystem::exists(Documents(m_caster->GetLastExportBase() + ".csv")));
}
