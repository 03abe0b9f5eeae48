#pragma once
#include "common/VeApi.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

class OctreeDriver;

// Grows an open project while an acquisition is still running.
//
// Folder mode: an instrument writes one TIFF file per channel and time point into the
// folder named by the project's "liveDirectory" ("liveFilesPerImage" files per time
// point). Each Update lists the folder (oldest first, files still open for writing
// left out), groups the TIFF files into time points and converts the newest complete
// one; complete time points that arrived in between are appended as repeats of the
// time point before them (dropped frames), so the project keeps pace.
//
// Pushed mode: AddDataFrame hands over a voxel buffer that is written into a time point
// as an image fragment.
//
// Conversions run on the process-wide task pool, one folder time point at a time;
// Update does nothing while one runs. A time point whose files cannot be used (not a
// TIFF, cut short, of another type or channel count than the project, a failed
// conversion) is reported once with its file names and left out of later listings;
// the files after it are taken as if it had not arrived.
//
//   LiveProjectBuilder builder(project, driver);
//   every frame: builder.Update();  TaskManager::GetInstance().RunMainThreadTasks();
class VE_API LiveProjectBuilder
{
public:
    // One pushed buffer.
    struct DataFrame
    {
        // The voxels, owned by the caller, who keeps them until the frame is reported
        // consumed.
        const uint8_t* data = nullptr;
        // Size in voxels.
        glm::ivec3 dataSize = glm::ivec3(0);
        int32_t timepointIndex = 0;
        // The project channels the buffer holds, in the order of its components.
        std::vector<int32_t> channels;
        // Placement of the fragment: fragment voxels to full-resolution voxels.
        glm::mat4 transformation = glm::mat4(1.0f);
    };

    // Reads "liveDirectory" and "liveFilesPerImage" from the project's store. A project
    // without a header yet gets frame count 0 written; its first folder time point
    // gives it the rest of the header.
    LiveProjectBuilder(ProjectIO::Project project, OctreeDriver* octreeDriver);
    // Copies take every value; the project handle is shared. Work queued by the
    // original stays the original's.
    LiveProjectBuilder(const LiveProjectBuilder& other);
    LiveProjectBuilder& operator=(const LiveProjectBuilder& other);
    LiveProjectBuilder(LiveProjectBuilder&& other) noexcept;
    LiveProjectBuilder& operator=(LiveProjectBuilder&& other) noexcept;
    // Queued work keeps what it needs; its completion no longer reaches the driver.
    ~LiveProjectBuilder();

    // The folder poll (main thread): converts at most one time point per call.
    void Update();
    // Queues the frame at the front of the task pool. `consumed` becomes false at once
    // and true once the buffer has been copied (before its conversion ends); then the
    // caller may free it. When the conversion ends, the driver's block cache is cleared
    // on the main thread (TaskManager::RunMainThreadTasks) so that the new voxels show.
    // The buffer holds dataSize voxels of the listed channels: in the project raster's
    // own layout (rows padded to four bytes) when it lists every project channel,
    // otherwise tightly packed, the listed components of each voxel side by side.
    void AddDataFrame(const DataFrame& frame, bool* consumed);
    // AddDataFrame for callers that cannot keep the buffer alive until it is consumed (the
    // hosts): the frame's voxels, `byteCount` bytes at frame.data, are copied before this
    // returns, and the copy is what the queued frame reads. They are tightly packed, x
    // fastest, then y, then z, the listed components of a voxel side by side (as a NumPy
    // array in C order holds them), whether or not every project channel is listed. False,
    // with the reason logged and nothing queued, when the project holds no converted data
    // yet or the bytes are fewer than the frame takes.
    bool AddDataFrameCopy(const DataFrame& frame, uint64_t byteCount);

    // Time points appended as repeats of the one before them.
    int32_t GetDroppedFramesCount() const;
    // Seconds the last converted time point or frame took; -1 before the first.
    float GetLastFrameSeconds() const;
    // A time point or frame is queued or being converted.
    bool IsBusy() const;

private:
    struct State;

    // Queues the frame; `owned`, when set, holds its voxels for as long as the task lives.
    void QueueFrame(const DataFrame& frame, bool* consumed,
                    std::shared_ptr<const std::vector<uint8_t>> owned);
    void AddTimepoint(const std::vector<std::string>& paths);
    void AddDummyTimepoint(int32_t t);
    void OverwriteProjectHeader();

    std::shared_ptr<State> m_state;
};
