#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Project.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MaskExportServices;
namespace ProjectIO
{
class MaskOctreeReader;
}

// Takes masks and image data out of a volume project: a box exported as numbered stacks
// of uncompressed TIFF files ("<folder>/Mask/<name>_C-0_Z-00000.tiff" with the 16-bit
// labels, "<folder>/Image/<name>_C-1_Z-00000.tiff" with the chosen channels), one file per
// z plane of a single-frame project or per time point of a longer one; a copy of a mask
// file; the mask labels of any box at any level.
//
//   extractor.ExportTiffFile(project, "/data/out", {0, 2});   // returns at once
//   extractor.SetShouldCancel(true);                            // stops between files
//
// Exports and copies run on the process-wide worker pool, one at a time per extractor (a
// second one while the first runs is refused, and so are mask boxes asked meanwhile);
// with a Core they show their progress on the room's bar through main-thread jobs. Every
// file appears whole or not at all (written beside and renamed).
class VE_API MaskOctreeRasterExtractor
{
public:
    // `core` may be null: no progress is shown then.
    explicit MaskOctreeRasterExtractor(MaskExportServices* core);
    // Cancels a running export or copy and waits for it to stop.
    ~MaskOctreeRasterExtractor();
    MaskOctreeRasterExtractor(const MaskOctreeRasterExtractor&) = delete;
    MaskOctreeRasterExtractor& operator=(const MaskOctreeRasterExtractor&) = delete;

    // A size of (0, 0, 0) exports the whole image from (0, 0, 0). An empty channel list
    // exports no image data. A box that misses the volume, a channel the project lacks, a
    // mask file of other geometry or a folder that cannot be made is refused (logged).
    void ExportTiffFile(ProjectIO::Project project, std::string folder, std::vector<int> channels,
                        bool exportMask = true, glm::ivec3 offset = glm::ivec3(0),
                        glm::ivec3 size = glm::ivec3(0));
    // Copies a mask file to a path where no file is; a damaged source is refused.
    void DuplicateVekFile(std::string source, std::string destination);
    // The R16 labels of the box (voxels of `level`); what no mask block covers is 0.
    // A box of no voxels, a frame or level the project lacks gives the default raster.
    Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, glm::vec3 offset,
                          glm::vec3 size);

    void SetShouldCancel(bool shouldCancel) { m_shouldCancel = shouldCancel; }
    // Labels touching the box's low faces are left out of later mask exports.
    void SetIsStereology(bool stereology) { m_stereology = stereology; }

private:
    struct ExportJob;
    struct CopyJob;

    void RunExport(const ExportJob& job);
    void RunCopy(const CopyJob& job);
    // True (and the flag cleared, the bar closed) when the running job must stop.
    bool HonourCancel();
    void PostProgress(float fraction);
    void PostOpenProgress(const std::string& title);
    void PostCloseProgress();
    // False (logged) while another export or copy of this extractor is queued or running:
    // they share the mask reader and the cancel flag.
    bool TryBeginJob(const char* what);
    void EndJob();
    // At the front of the worker pool; the job's worker may read mask boxes meanwhile.
    void QueueJob(std::function<void()> work);

    MaskExportServices* m_core = nullptr;
    std::unique_ptr<ProjectIO::MaskOctreeReader> m_maskReader;
    std::atomic<bool> m_shouldCancel{false};
    bool m_stereology = false;

    std::mutex m_jobMutex;
    std::condition_variable m_jobDone;
    int m_runningJobs = 0;
    std::thread::id m_jobThread;
};
