#include "projects/voxelproject/VoxelProject.h"

#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "projects/roimanager/ROIManager.h"
#include "sharedconstants/LabelPalette.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace
{
// A label as a decimal integer the way the plots write them: leading white space, a sign,
// digits, anything after the digits ignored. Empty when there are no digits or the
// number leaves the int range.
std::optional<int> ReadMaskLabel(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // from_chars takes a minus but no plus.
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-')
        ++at;
    int value = 0;
    const std::from_chars_result read =
        std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (read.ec != std::errc())
        return std::nullopt;
    return value;
}

// The colour of a mask among the sixteen label colours (1 and 17 alike), alpha 0 so that
// the plot keeps no legend colour of its own.
glm::ivec4 MaskPlotColor(int id)
{
    const int entry = int((int64_t(id) - 1) % 16 + 1);
    return glm::ivec4(GetLabelColorInt(entry), 0);
}

std::string Fixed(double value)
{
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(size_t(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

bool IsMaskedTag(const std::vector<uint16_t>& tags, int id)
{
    return id > 0 && id <= 0xFFFF && std::binary_search(tags.begin(), tags.end(), uint16_t(id));
}
} // namespace

void VoxelProject::StartMaskStatistics()
{
    switch (GetCurrentMultivariateDataSource())
    {
    case MVD::DataSource_MaskStatistics:
        m_pendingMaskIds = m_octree->GetMaskedTags();
        break;
    case MVD::DataSource_AnnotatedMasks:
        if (const auto view = m_multivariateData.find(MVD::DataSource_AnnotatedMasks);
            view != m_multivariateData.end() && view->second)
        {
            view->second->SetDataTable(view->second->GetDataTable());
            view->second->CreateStack();
        }
        break;
    default:
        break;
    }
}

void VoxelProject::AddMaskStatistics(uint16_t maskId, const std::vector<glm::vec4>& histogram)
{
    const auto found = m_multivariateData.find(MVD::DataSource_MaskStatistics);
    if (found == m_multivariateData.end() || !found->second)
        return;
    MVD::Visualization& view = *found->second;

    const glm::vec4 mean = m_octree->GetAverageIntensities();
    const glm::vec3 roi = m_roiManager ? m_roiManager->GetROIDimensions() : glm::vec3(1.0f);
    const double v = double(roi.x) * double(roi.y) * double(roi.z);
    const int channels = std::clamp(GetChannelCount(), 0, 4);

    std::vector<std::string> row{std::to_string(maskId),
                                 Fixed(double(m_octree->GetMaskedVolumeByID(maskId)))};
    for (int c = 0; c < channels; ++c)
    {
        double minimum = 255.0, maximum = 0.0, sum = 0.0;
        for (size_t i = 0; i < histogram.size(); ++i)
        {
            const double count = double(histogram[i][c]);
            if (count > 0.0)
            {
                minimum = std::min(minimum, double(i));
                maximum = std::max(maximum, double(i));
            }
            sum += count * v * double(i);
        }
        // Without a summed intensity (no voxels, or all of them black) the spread is
        // undefined; the table shows 0 rather than a value no plot can place.
        double deviation = 0.0;
        if (sum != 0.0)
        {
            double variance = 0.0;
            for (size_t i = 0; i < histogram.size(); ++i)
            {
                const double offset = double(i) - double(mean[c]);
                variance += double(histogram[i][c]) * v * offset * offset;
            }
            variance /= sum;
            if (variance > 0.0)
                deviation = std::sqrt(variance);
        }
        for (double value : {minimum, maximum, sum, double(mean[c]), deviation})
            row.push_back(Fixed(value));
    }

    MVD::DataTable& table = view.GetDataTable();
    table.AddRow(row.front(), row);
    view.SetDataTable(table);
    if (m_pendingMaskIds.empty())
        view.CreateStack();
}

bool VoxelProject::MaskScatterplotCustomizeColorsPointColors(
    const std::string& column, std::vector<MVD::VisualizationPoint>& points)
{
    if (column != "Mask ID")
        return false;
    for (MVD::VisualizationPoint& point : points)
    {
        const std::optional<int> id = ReadMaskLabel(point.key);
        if (!id)
        {
            VE_LOG_ERROR("Invalid mask scatterplot point");
            continue;
        }
        point.color = MaskPlotColor(*id);
    }
    return true;
}

int VoxelProject::MaskScatterplotPointSelectedOrHovered(const MVD::VisualizationPoint& point)
{
    if (!m_dvr)
        return 0;
    return ReadMaskLabel(point.key).value_or(0);
}

void VoxelProject::MaskScatterplotPointSelected(const MVD::VisualizationPoint& point)
{
    // Labels are mask ids; any other number would select a mask the plot does not show.
    const int id = MaskScatterplotPointSelectedOrHovered(point);
    if (id <= 0 || id > 0xFFFF)
        return;
    SetMaskID(uint16_t(id), false);
}

void VoxelProject::MaskScatterplotPointHovered(const MVD::VisualizationPoint& point)
{
    MaskScatterplotPointSelectedOrHovered(point);
}

bool VoxelProject::AnnotatedMaskScatterplotCustomizeColorsPointColors(
    const std::string& column, std::vector<MVD::VisualizationPoint>& points)
{
    if (column != m_annotatedMaskIDColumnName)
        return false;
    const std::vector<uint16_t> tags = m_octree->GetMaskedTags();
    for (MVD::VisualizationPoint& point : points)
    {
        const int id = AnnotatedMaskScatterplotPointSelectedOrHovered(point);
        point.color = IsMaskedTag(tags, id) ? MaskPlotColor(id) : glm::ivec4(0);
    }
    return true;
}

int VoxelProject::AnnotatedMaskScatterplotPointSelectedOrHovered(
    const MVD::VisualizationPoint& point)
{
    if (!m_dvr)
        return 0;
    const auto view = m_multivariateData.find(MVD::DataSource_AnnotatedMasks);
    if (view == m_multivariateData.end() || !view->second)
        return 0;
    const std::vector<std::shared_ptr<MVD::Column>>& columns =
        view->second->GetDataTable().GetColumns();
    if (columns.empty())
        return 0;
    try
    {
        return columns.front()->GetValue(point.key);
    }
    catch (const std::exception&)
    {
        // A row without an id cell, or a text that is no number: no mask.
        return 0;
    }
}

void VoxelProject::AnnotatedMaskScatterplotPointSelected(const MVD::VisualizationPoint& point)
{
    const int id = AnnotatedMaskScatterplotPointSelectedOrHovered(point);
    if (!IsMaskedTag(m_octree->GetMaskedTags(), id))
        return;
    SetMaskID(uint16_t(id), false);
}

void VoxelProject::AnnotatedMaskScatterplotPointHovered(const MVD::VisualizationPoint& point)
{
    AnnotatedMaskScatterplotPointSelectedOrHovered(point);
}

void VoxelProject::BindMaskStatisticsPlot(MVD::Visualization& view)
{
    view.SetOnPointSelected([this](const MVD::VisualizationPoint& point)
                            { MaskScatterplotPointSelected(point); });
    view.SetOnPointHovered([this](const MVD::VisualizationPoint& point)
                           { MaskScatterplotPointHovered(point); });
    view.SetOnCustomizeColors(
        [this](const std::string& column, std::vector<MVD::VisualizationPoint>& points)
        { return MaskScatterplotCustomizeColorsPointColors(column, points); });
}

void VoxelProject::BindAnnotatedMaskPlot(MVD::Visualization& view)
{
    view.SetOnPointSelected([this](const MVD::VisualizationPoint& point)
                            { AnnotatedMaskScatterplotPointSelected(point); });
    view.SetOnPointHovered([this](const MVD::VisualizationPoint& point)
                           { AnnotatedMaskScatterplotPointHovered(point); });
    view.SetOnCustomizeColors(
        [this](const std::string& column, std::vector<MVD::VisualizationPoint>& points)
        { return AnnotatedMaskScatterplotCustomizeColorsPointColors(column, points); });
}

void VoxelProject::AllowMaskDilation(bool allow)
{
    if (m_dvr)
        m_dvr->SetAllowMaskDilation(allow);
}

void VoxelProject::DilateMasks(bool dilate)
{
    if (!m_dvr)
        return;
    if (!dilate)
    {
        m_dvr->ClearDilationPending();
        return;
    }
    // The renderer may dilate only while allowed, and one request waits at a time.
    if (!m_dvr->GetAllowMaskDilation() || m_dvr->GetDilationState() != 0)
        return;
    RenderSchemes::Render* render =
        m_renderSchemes ? m_renderSchemes->GetRender(m_renderSchemes->GetCurrentRenderID())
                        : nullptr;
    if (!render)
        return;
    const int channel = m_roiManager ? m_roiManager->GetMaskDilateChannel() : 0;
    const glm::vec2 range =
        glm::clamp(render->GetNativeThreshold(channel, GetChannelCount() > 1), 0.0f, 1.0f);
    m_dvr->RequestDilation(channel, range);
}
