// The writer of the mask file: zero-filled records for reserved blocks and the voxels of
// changed blocks, on the private pool, one write of the file at a time.
//
// The file stays an append-only log (docs/project-storage.md): a block is saved into a
// record no committed index names (the octree driver gives it a new one when needed),
// and the driver commits the index only while no save is pending and without the
// records still unwritten, so a kill at any point reopens with the last committed mask.
#include "projects/roimanager/ROIManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "projectfileio/MaskOctreeFile.h"
#include "qeframework/qeassert/VeAssert.h"
#include "taskmanager/TaskManager.h"

#include <cstring>

void ROIManager::AppendMaskRecord(int frame, int block, uint64_t offset, uint64_t size)
{
    OctreeDriver* octree = OwnOctree();
    if (!octree || ConfigManager::GetBoolVariable("demoMode"))
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_appendQueue.push_back({uint32_t(block), offset});
        m_appendOffsets.insert(offset);
    }
    const std::filesystem::path path = octree->GetMaskOctreePath();
    m_taskManager->AddTask(TaskManager::Task(
        [this, frame, size, path, octree]()
        {
            AppendEntry entry;
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                if (m_appendQueue.empty())
                    return;
                entry = m_appendQueue.front();
                m_appendQueue.pop_front();
            }
            bool refused = false;
            Ve::Status written = Ve::Status::Ok();
            {
                std::lock_guard<std::mutex> lock(m_fileMutex);
                // Only a record the driver reserved and nobody wrote: anything else
                // could overwrite a record that a committed index names.
                refused =
                    !octree->IsUnwrittenMaskRecord(entry.offset, frame, int32_t(entry.block), size);
                if (!refused)
                {
                    const std::vector<uint8_t> zeros(size, 0);
                    written = ProjectIO::MaskOctreeFile::WriteRecord(
                        path, entry.offset, frame, int32_t(entry.block), zeros.data(), size);
                    if (written)
                        octree->SetMaskRecordWritten(entry.offset);
                }
            }
            if (refused)
                VE_LOG_ERROR("Block %u of Frame %d was not reserved at %llu in the .vek file; "
                             "nothing is appended.",
                             entry.block, frame, (unsigned long long)entry.offset);
            else
            {
                if (!written)
                {
                    VE_LOG_ERROR("%s", written.Reason().c_str());
                    VEASSERT(false, "Failed to append to mask file");
                }
                Print(LogLevel::Info, "Block %u of Frame %d is appended to the .vek file",
                      entry.block, frame);
                Print(LogLevel::Info,
                      "Appending mask index to end of the file, after block %u of Frame %d.",
                      entry.block, frame);
                octree->CommitMaskIndex(*this);
            }
            // Done only now, so that whoever waits for the writes finds them committed.
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                m_appendOffsets.erase(m_appendOffsets.find(entry.offset));
            }
            m_queueDrained.notify_all();
        }));
}

void ROIManager::SaveMaskTexture(int block, bool async)
{
    Print(LogLevel::Info, async ? "saving mask block %d, Async" : "saving mask block %d, Sync",
          block);
    OctreeDriver* octree = OwnOctree();
    if (!octree)
        return;
    VoxelTexture3D texture = octree->GetMaskOctreeVoxelGrid(block);
    if (!texture.HasData())
    {
        VE_LOG_ERROR("Mask block %d has no voxels on the GPU; nothing is saved.", block);
        return;
    }
    const glm::ivec3 size = (texture.GetSize() + 3) / 4 * 4;
    Raster raster = Raster::ConstructEmpty(Raster::R16, size);
    const std::vector<uint16_t> ids = texture.ReadUInt16();
    if (ids.size() * 2 != raster.GetDataSize())
    {
        VE_LOG_ERROR("Mask block %d could not be read back; nothing is saved.", block);
        return;
    }
    std::memcpy(raster.GetData(), ids.data(), raster.GetDataSize());
    SaveMaskBlock(std::move(raster), block, async);
}

void ROIManager::SaveMaskRaster(Raster raster, int block, bool async)
{
    OctreeDriver* octree = OwnOctree();
    if (!octree || ConfigManager::GetBoolVariable("demoMode"))
        return;
    if (raster.GetDataType() != Raster::R16)
    {
        VE_LOG_ERROR("Mask block %d: a mask is saved from a 16-bit raster.", block);
        return;
    }
    // Counted before the record is chosen: no index is committed until its body is written.
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        ++m_pendingSaves;
    }
    int32_t frame = 0;
    const uint64_t record = octree->PrepareMaskBlockSave(block, raster.GetDataSize(), frame);
    if (record == 0)
    {
        VE_LOG_ERROR("Mask block %d cannot be saved: no such block, or a raster of %llu bytes "
                     "for another block size.",
                     block, (unsigned long long)raster.GetDataSize());
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            --m_pendingSaves;
        }
        m_queueDrained.notify_all();
        return;
    }
    TaskManager::Task task([this, raster = std::move(raster), frame, block, record]()
                           { SaveMaskJob(raster, frame, block, record); },
                           [this, block, octree]()
                           {
                               Print(LogLevel::Info, "Mask raster %d saved.", block);
                               octree->SetIsSavingMaskBlock(GetPendingSaves() != 0);
                           });
    if (async)
    {
        m_taskManager->AddTask(std::move(task));
        return;
    }
    task.Run();
    task.RunCompletion();
}

void ROIManager::SaveMaskJob(const Raster& raster, int frame, int block, uint64_t record)
{
    OctreeDriver* octree = OwnOctree();
    {
        // The body never lands before the zero-filled record of its own append. Only that
        // append is awaited: it was queued first, so it cannot be stuck behind this job.
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_queueDrained.wait(lock, [this, record] { return m_appendOffsets.count(record) == 0; });
    }
    if (octree)
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        const Ve::Status written =
            ProjectIO::MaskOctreeFile::WriteRecord(octree->GetMaskOctreePath(), record, frame,
                                                   block, raster.GetData(), raster.GetDataSize());
        if (written)
            octree->SetMaskRecordWritten(record);
        else
            Print(LogLevel::Info, "Failed saving mask block %d", block);
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        --m_pendingSaves;
        ++m_commitsRunning;
    }
    // The last save to finish commits the index that names what was saved.
    if (octree)
        octree->CommitMaskIndex(*this);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        --m_commitsRunning;
    }
    m_queueDrained.notify_all();
}

void ROIManager::HoldCommits()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    ++m_pendingSaves;
}

void ROIManager::ReleaseCommits()
{
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_pendingSaves > 0)
            --m_pendingSaves;
        pending = m_pendingSaves != 0;
        ++m_commitsRunning;
    }
    if (OctreeDriver* octree = OwnOctree())
    {
        octree->CommitMaskIndex(*this);
        // The saves done while held reported a pending one: this one.
        if (!pending)
            octree->SetIsSavingMaskBlock(false);
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        --m_commitsRunning;
    }
    m_queueDrained.notify_all();
}

void ROIManager::WaitForWrites()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueDrained.wait(
        lock,
        [this] { return m_appendOffsets.empty() && m_pendingSaves == 0 && m_commitsRunning == 0; });
}

uint16_t ROIManager::PendingSaves() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_pendingSaves;
}
