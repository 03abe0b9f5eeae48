#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/maskstats/MaskStat.h"
#include "foundation/voxels/maskstats/MaskStatsStatus.h"
#include "projectfileio/Project.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Measures the labelled masks of a project: for every time point that has mask data and
// every 16-bit label, the voxel count and physical volume, the centroid relative to the
// centre of the measured region, and min, max, sum, mean and standard deviation of every
// image channel. The region is the whole block tree or the box of one stored region of
// interest. With stereology on, a label that touches the region's low x, y or z face is
// left out of the report.
//
//   MaskStatsCalculator calculator(project);
//   calculator.SetIsStereology(true);
//   calculator.Calculate("default", false, roiId);   // blocks until done
//   calculator.ExportResultsToCSV("cells.csv");
//
// Calculate runs on the calling thread. Meanwhile other threads may read the status and
// the progress and call Stop; nothing else is shared. A calculator runs once.
class VE_API MaskStatsCalculator
{
public:
    explicit MaskStatsCalculator(ProjectIO::Project project);
    // Member by member: the project handle is shared, the results copied or moved.
    MaskStatsCalculator(const MaskStatsCalculator& other);
    MaskStatsCalculator(MaskStatsCalculator&& other) noexcept;
    MaskStatsCalculator& operator=(const MaskStatsCalculator& other);
    MaskStatsCalculator& operator=(MaskStatsCalculator&& other) noexcept;
    ~MaskStatsCalculator();

    // Measures every frame of the project for which the mask file of `experiment` holds
    // data, in the whole tree or in region `regionId` of that experiment (which becomes
    // the project's current experiment). False when the calculator has run before, when
    // the region or the mask file does not fit the project or there is no mask data to
    // measure (logged; nothing is measured and the calculator can be run again), when a
    // stop ended the run, or when some voxels of a frame could not be read; the records
    // gathered stay and can be exported. A region holds the voxels whose centres lie in
    // its box.
    bool Calculate(const std::string& experiment, bool wholeProject, int regionId = 0);

    // One header line and a line per record not excluded, sorted by time point and label
    // (the results stay sorted). The file is written beside the path and renamed into
    // place, so a failed export leaves no partial file. False (logged, nothing written)
    // when there are no results or the file cannot be written.
    bool ExportResultsToCSV(const std::string& path);

    MaskStatsStatus GetMaskStatisticsStatus() const;
    // Progress within the current time point.
    uint64_t GetNumVoxelsProcessed() const;
    uint64_t GetTotalVoxelCount() const;
    void SetIsStereology(bool stereology);
    // Ends a run at its next row of voxels; a calculator that is not running can no
    // longer start.
    void Stop();

private:
    friend struct MaskStatsCalculatorTestAccess;
    struct Run;

    ProjectIO::Project m_project;
    std::atomic<int32_t> m_status{int32_t(MaskStatsStatus::NotStarted)};
    std::atomic<uint64_t> m_voxelsProcessed{0};
    std::atomic<uint64_t> m_totalVoxelCount{0};
    std::vector<MaskStat> m_results;
    bool m_stereology = false;
};
