#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

// Turns the volume a reader delivers into the block octree of a project: it picks the
// block size and pyramid height, produces every leaf of every frame (by boxes, or plane by
// plane for readers that serve whole planes only), halves groups of eight children into the
// coarser levels and hands every block to the project, which compresses and stores it.
// The work runs on a private pool with one worker per hardware thread, throttled by the
// project's memory budget: every task reserves its memory before it allocates.
//
//   ProjectIO::Project project = ProjectIO::CreateProject(folder, "brain", false);
//   ConversionDriver driver;
//   driver.SetInput(provider);
//   driver.SetOutput(project);
//   driver.StartAsynchronous();
//   while (driver.GetPercentage() < 100.0f) { /* run a frame */ }
//   bool ok = !driver.HasFailed(); // the project is PS_CONVERSION_DONE
//
// The driver is a handle: copies share one conversion state. Destroying the last handle
// waits for an asynchronous run to end.
class VE_API ConversionDriver
{
public:
    // `label`: the volume holds labels (a segmentation): coarser levels take the most
    // frequent value of each 2x2x2 cell instead of the mean, and the image size is not
    // recorded in the project.
    explicit ConversionDriver(bool label = false);
    // Shares other's state and sets that shared state's label flag to `label`.
    ConversionDriver(const ConversionDriver& other, bool label = false);
    ConversionDriver& operator=(const ConversionDriver& other);
    ~ConversionDriver();

    void SetInput(DataProvider input);
    // A newly created project for Start; one holding converted data for AddTimepoint and
    // AddImageFragment.
    void SetOutput(ProjectIO::Project output);

    // The whole conversion on the calling thread; returns when the project is finalised
    // (or the run failed or was cancelled: see HasFailed).
    void Start();
    // Start on a thread of the driver's own; returns at once. A previous asynchronous run
    // of the same state is waited for first.
    void StartAsynchronous();
    // Converts the input as one more frame of the output (frame index = its frame count).
    void AddTimepoint();
    // Writes `fragment` into `frame` of the output: `transform` maps fragment voxel
    // coordinates to full-resolution voxels of the project. Every leaf it touches is
    // rewritten and every node above them rebuilt.
    void AddImageFragment(const Raster& fragment, const glm::mat4& transform, int frame);

    // Ends the current run as soon as the tasks under way have finished: nothing more is
    // read or written, and a conversion is left unfinalised (the container then opens as
    // interrupted). The run reports 100 percent and HasFailed.
    void Cancel();
    // The last run ended without doing all of its work: it was cancelled, the input or
    // the project failed, or the input was unusable. A new run clears it.
    bool HasFailed() const;

    // 0 to 100: below 98 while a run is under way, exactly 100 once it has ended.
    float GetPercentage() const;
    // Seconds since the run started.
    float GetElapsedTime() const;
    // Estimated from the elapsed time and the percentage; 0 at 100 percent.
    float GetRemainingTime() const;
    // Available physical memory, bytes.
    uint64_t GetFreeRAM() const;
    // The block volume cap, in voxels.
    uint64_t GetMaxBlockSize() const;
    // Bytes the project's budget must allow at least for the input; 0 without an input.
    uint64_t GetMinimalNeededRAM() const;
    // The output's memory budget (its cache size); 0 without an input.
    uint64_t GetRAMLimit() const;
    // Sets the output's memory budget; does nothing without an input.
    void SetRAMLimit(uint64_t bytes);

private:
    struct Impl;
    struct ReadBlockTask;
    struct CutLayerTask;
    struct CutBlockTask;
    struct HalveSlabTask;
    struct ProcessNodeTask;
    friend struct ConversionDriverTestAccess;

    std::shared_ptr<Impl> m_impl;
};
