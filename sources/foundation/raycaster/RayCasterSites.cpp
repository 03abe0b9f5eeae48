// The quantities of a site with its labels and handle, and the export of all sites as a
// CSV file with a picture of the view.
#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "capture/saveimage/SaveImage.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "foundation/raycaster/RayCasterUnits.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "taskmanager/TaskManager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace
{
constexpr const char* kMicrometre = "\xCE\xBCm";

RayCasterSampleData SampleData(const ProjectIO::Project& project)
{
    RayCasterSampleData data;
    if (project.GetStatus() == ProjectIO::PS_CLOSED)
        return data;
    data.unit = ParseRayCasterUnit(project.GetVoxelUnit());
    const glm::vec3 v = project.GetVoxelSize();
    data.voxelVolumeProduct = double(v.x) * double(v.y) * double(v.z);
    const glm::ivec3 d = project.GetProjectDimensionsInUnitVoxels();
    data.unitVoxels = double(d.x) * double(d.y) * double(d.z);
    data.totalGray = double(project.GetTotalGrayLevelEstimate(0));
    data.sampleWeight = double(project.GetSampleWeight());
    data.useDensityRatio = project.GetUseDensityRatio();
    data.densityRatio = double(project.GetGrayLevelDensityRatio());
    return data;
}

std::string Fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", v);
    return text;
}

// A file name of the project name: no folder separators or control characters.
std::string FileNamePart(const std::string& name)
{
    std::string out;
    for (unsigned char c : name)
        out += (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) ? '_' : char(c);
    if (out == "." || out == "..")
        out = "_";
    return out;
}

// A CSV field: quoted where a separator, a quote or a line break would split it.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
} // namespace

void RayCaster::AddSite(const glm::mat4& siteFrame)
{
    ProjectIO::Project project = m_services ? m_services->GetProjectFile() : ProjectIO::Project();
    const bool open = project.GetStatus() != ProjectIO::PS_CLOSED;
    const RayCasterSampleData sample = SampleData(project);
    const RayCasterMeasurement& m = m_measurement;
    const RayCasterQuantities q =
        DeriveRayCasterQuantities(sample, m.layerGraySum, m.layerVoxelCount, m.sampleGraySum,
                                  m.crossSectionArea, m.averageThickness, m.porosity);
    if (open && !sample.useDensityRatio)
        project.SetGrayLevelDensityRatio(float(q.impliedRatio));

    const std::string unit = open ? project.GetVoxelUnit() : std::string();
    const bool known = !unit.empty();
    if (sample.unit == RayCasterUnit::Unknown)
        VE_LOG_WARNING("The project's voxel unit \"%s\" is no metric unit: the ray-caster site "
                       "is measured in units of the voxel size",
                       unit.c_str());
    const std::string text = "Average Thickness: " + Fixed(m.averageThickness) + " " + unit +
                             "\nBasis Weight: " + Fixed(float(q.basisWeight)) + " " +
                             (known ? "g/m\xC2\xB2" : "g/unknown unit\xC2\xB2") +
                             "\nAverage Porosity: " + Fixed(m.porosity) +
                             "\nVolumetric Density: " + Fixed(float(q.density)) + " g/cc\n" +
                             "Capacity: " + Fixed(float(q.capacity)) + " " +
                             (known ? "cc/g" : "unknown unit/g");

    RayCasterSite site;
    site.frame = siteFrame;
    site.text = text;
    const std::string number = std::to_string(m_sites.size() + 1);
    if (LabelTextureFactory* factory = m_services ? m_services->GetLabelTextureFactory() : nullptr)
    {
        TextEngine& engine = TextEngine::Instance();
        const glm::ivec2 dpi = engine.GetDPI();
        engine.SetDPI(96, 96);
        const glm::vec4 white(255, 255, 255, 255), black(0, 0, 0, 1);
        const int32_t small = engine.GetFontStyle("Small");
        site.resultsLabelSize = engine.MeasureText(text, small);
        site.resultsLabel =
            factory->GetLabelTexture(text, white, black, small, &site.resultsLabelSize, false);
        const int32_t medium = engine.GetFontStyle("Medium");
        site.numberLabelSize = engine.MeasureText(number, medium);
        site.numberLabel =
            factory->GetLabelTexture(number, white, black, medium, &site.numberLabelSize, true);
        engine.SetDPI(dpi.x, dpi.y);
    }

    ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr;
    const int multiplayer = m_services ? m_services->GetMultiplayerState() : 0;
    const int narration = m_services ? m_services->GetNarrationState() : 0;
    if (scene && multiplayer != 2 && multiplayer != 3 && narration != 2)
    {
        const RayCasterPlacement placement = m_services->GetPlacement();
        const glm::vec3 local(siteFrame * glm::vec4(1.3f, 1.0f, 1.3f, 1.0f));
        const glm::vec3 world(placement.transform * glm::vec4(local, 1.0f));
        auto marker = std::make_shared<InteractivePointDualTransformation>(int32_t(m_sites.size()));
        marker->SetTransform(world, glm::mat4(1.0f));
        marker->SetSecondTransform(local, glm::mat4(1.0f));
        marker->SetRadius(0.05f);
        marker->SetEnabled(true);
        std::weak_ptr<InteractivePointDualTransformation> weak = marker;
        std::weak_ptr<RayCasterServices> services = m_services;
        marker->SetTransformCallback(
            [weak, services]
            {
                const auto handle = weak.lock();
                const auto owner = services.lock();
                if (handle && owner)
                    handle->m_secondPosition = glm::vec3(owner->GetPlacement().inverse *
                                                         glm::vec4(handle->GetPosition(), 1.0f));
            });
        scene->AddObject(marker, "Default");
        site.marker = marker;
    }
    m_sites.push_back(std::move(site));
}

void RayCaster::ExportCSV()
{
    m_exportDone = true;
    ProjectIO::Project project = m_services ? m_services->GetProjectFile() : ProjectIO::Project();
    const bool open = project.GetStatus() != ProjectIO::PS_CLOSED;
    const std::string name = open ? project.GetProjectName() : std::string();
    const std::string base =
        "RayCaster/" + FileNamePart(name) + Qe::FileSystem::GenDateTimeSecStr();
    m_lastExportBase = base;

    // The picture: the next frame the capture delivers, written off the window's thread.
    CaptureManager* capture = m_services ? m_services->GetCaptureManager() : nullptr;
    if (capture)
    {
        const std::shared_ptr<std::atomic<bool>> requested = m_exportRequested;
        capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
            glm::ivec2(1024, 1024), false,
            [capture, base, requested](const Raster& frame)
            {
                if (!capture->GetIsThumbnailCapture())
                    return;
                capture->SetIsThumbnailCapture(false);
                Raster copy = Raster::ConstructEmpty(frame);
                copy.Place(frame, glm::ivec3(0));
                TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
                    [copy, base, requested]
                    {
                        WritePngFile(Resize(copy, glm::ivec2(1024, 1024)), base + ".png",
                                     Qe::Location::Documents, false);
                        *requested = false;
                    }));
            }));
        capture->SetIsThumbnailCapture(true);
    }

    const std::filesystem::path path =
        Qe::FileSystem::GetAbsolutePath(base + ".csv", Qe::Location::Documents);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        VE_LOG_ERROR("The ray-caster results could not be written to %s", path.string().c_str());
        if (!capture)
            *m_exportRequested = false;
        return;
    }
    const RayCasterSampleData sample = SampleData(project);
    const std::string unit = open ? project.GetVoxelUnit() : std::string();
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (unit.empty())
    {
        out << "Filename, Site Number, Basis Weight (g/unknown unit), Average Thickness (unknown "
               "Unit), Average Porosity, Volumetric Density (g/unknown unit), Capacity (unknown "
               "unit/g), , Average Gray Level, Gray Level Sum, Cross-Sectional Area (unknown "
               "Unit),Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample Gray "
               "Level Sum\r\n";
    }
    else
    {
        const std::string written = unit == kMicrometre ? std::string("\xC2\xB5m") : unit;
        out << "Filename, Site Number, Basis Weight (g/m\xC2\xB2), Average Thickness (" << written
            << "), Average Porosity, Volumetric Density (g/cc), Capacity (cc/g), , Average Gray "
               "Level, Site Gray Level Sum, Cross-Sectional Area (m\xC2\xB2), Site Gray Level / "
               "Cross-Sectional Area, Sample Weight (g), Sample Gray Level Sum\r\n";
    }
    const uint64_t totalGray = open ? project.GetTotalGrayLevelEstimate(0) : 0;
    for (int i = 0; i < int(m_siteResults.size()); ++i)
    {
        const auto found = m_siteResults.find(i);
        const RayCasterSiteResult r =
            found != m_siteResults.end() ? found->second : RayCasterSiteResult();
        const RayCasterQuantities q =
            DeriveRayCasterQuantities(sample, r.layerGraySum, r.layerVoxelCount, r.sampleGraySum,
                                      r.crossSectionArea, r.averageThickness, r.porosity);
        out << CsvField(name) << ", " << (i + 1) << ", " << float(q.basisWeight) << ", "
            << r.averageThickness << ", " << r.porosity << ", " << float(q.density) << ", "
            << float(q.capacity) << ", , " << r.layerMeanGray << ", " << r.sampleGraySum << ", "
            << r.crossSectionArea << ", " << float(q.grayPerArea) << ", " << float(q.sampleMass)
            << ", " << totalGray << "\r\n";
    }
    file << out.str();
    file.close();
    if (!capture)
        *m_exportRequested = false;
    if (!file)
    {
        VE_LOG_ERROR("The ray-caster results could not be written to %s", path.string().c_str());
        return;
    }
    if (m_services)
        m_services->ShowText("Exported CSV", 2000);
}
