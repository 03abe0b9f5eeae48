#include "foundation/voxels/maskstats/MaskStatsCalculator.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
// The unit as the header writes it: Latin-1, "voxels" when the project names none.
std::string HeaderUnit(const std::string& stored)
{
    if (stored.empty() || stored == "??")
    {
        return "voxels";
    }
    if (stored == "\xCE\xBCm")
    {
        return "\xC2\xB5m";
    }
    return stored;
}

void WriteHeader(std::ostream& out, bool frames, const std::string& unit, int channels)
{
    if (frames)
    {
        out << "Timepoint, ";
    }
    out << "Mask, Volume(" << unit << "\xC2\xB3), Centroid X(" << unit << "), Centroid Y(" << unit
        << "), Centroid Z(" << unit << ")";
    if (channels == 1)
    {
        out << ",Min Intensity,Max Intensity,Sum Intensity,Mean Intensity,"
               "Standard Deviation Intensity";
        return;
    }
    for (int c = 1; c <= channels && channels <= 4; ++c)
    {
        out << ",Min Ch. " << c << " Intensity,Max Ch. " << c << " Intensity,Sum Ch. " << c
            << " Intensity,Mean Ch. " << c << " Intensity,Standard Deviation Ch. " << c
            << " Intensity";
    }
}

void WriteChannel(std::ostream& out, double min, double max, double sum, double mean,
                  double variance)
{
    out << "," << min << "," << max << "," << sum << "," << mean << "," << std::sqrt(variance);
}
} // namespace

bool MaskStatsCalculator::ExportResultsToCSV(const std::string& path)
{
    if (m_results.empty())
    {
        // True here would tell the user of a file that is not there.
        VE_LOG_ERROR("Mask statistics: there are no results to export; %s was not written",
                     path.c_str());
        return false;
    }
    const std::filesystem::path target(path);
    if (path.empty() || target.filename().empty())
    {
        VE_LOG_ERROR("Mask statistics: \"%s\" is not a file name", path.c_str());
        return false;
    }
    const bool frames = m_project.GetFrameCount() > 1;
    const glm::vec3 voxelSize = m_project.GetVoxelSize();

    std::ostringstream out;
    // The file's numbers never depend on the user's locale.
    out.imbue(std::locale::classic());
    WriteHeader(out, frames, HeaderUnit(m_project.GetVoxelUnit()), m_results.front().numChannels);
    std::sort(m_results.begin(), m_results.end(),
              [](const MaskStat& a, const MaskStat& b) {
                  return a.timepoint != b.timepoint ? a.timepoint < b.timepoint
                                                    : a.maskId < b.maskId;
              });
    for (const MaskStat& s : m_results)
    {
        if (s.exclude)
        {
            continue;
        }
        out << "\n";
        if (frames)
        {
            out << s.timepoint << ",";
        }
        out << s.maskId << "," << s.voxelVolumes << "," << s.centroidX * double(voxelSize.x) << ","
            << s.centroidY * double(voxelSize.y) << "," << s.centroidZ * double(voxelSize.z);
        const int channels = std::clamp(s.numChannels, 0, 4);
        if (channels > 0)
        {
            WriteChannel(out, s.minR, s.maxR, s.sumR, s.meanR, s.varianceR);
        }
        if (channels > 1)
        {
            WriteChannel(out, s.minG, s.maxG, s.sumG, s.meanG, s.varianceG);
        }
        if (channels > 2)
        {
            WriteChannel(out, s.minB, s.maxB, s.sumB, s.meanB, s.varianceB);
        }
        if (channels > 3)
        {
            WriteChannel(out, s.minA, s.maxA, s.sumA, s.meanA, s.varianceA);
        }
    }
    const Ve::Status written =
        Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), out.str());
    if (!written.IsOk())
    {
        VE_LOG_ERROR("Mask statistics: cannot write %s: %s", path.c_str(),
                     written.Reason().c_str());
        return false;
    }
    return true;
}
