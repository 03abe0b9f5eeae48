#pragma once
#include "common/Result.h"
#include "foundation/memorymanagement/BufferPool.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/BlockIndex.h"
#include "projectfileio/detail/FileFormat.h"
#include "projectfileio/detail/ProjectHeader.h"
#include "projectfileio/detail/ProjectImplCommon.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace Platform
{
class PositionalFile;
}

namespace ProjectIO
{
class MetadataStore;

// The standard back end: one container file (.veg, or a mask file .vek in mask
// mode) and, for containers, its metadata store. Layout and rules:
// docs/project-storage.md.
//
// Blocks handed to AddBlock are compressed (and scrambled) on the project's own
// worker pool and appended by its serial writing queue; a record's offset enters the
// index only once the record is on disk. The index mutex guards the header, the index
// and the blocks on their way to the disk; the file mutex guards the file position
// and every write. Code that needs both takes the index mutex first.
//
// Block reads never take the file mutex: they read records at their offsets through
// a read-only descriptor of their own, so many run at once and none waits for a
// writer. That is sound because a record is flushed out of the writing stream before
// its offset enters the index, and a published record is never written again.
class ProjectImplStandard : public ProjectImplCommon
{
public:
    ~ProjectImplStandard() override;
    ProjectImplStandard(const ProjectImplStandard&) = delete;
    ProjectImplStandard& operator=(const ProjectImplStandard&) = delete;

    // A new container at `path` (mask mode: a mask file), truncating what is there.
    // Fails with the message for the user when it cannot be made.
    static Ve::Result<std::shared_ptr<ProjectImplStandard>>
    Create(const std::filesystem::path& path, bool maskMode);
    // Opens an existing container or mask file. Fails with the message for the user
    // when the file is not a usable one.
    static Ve::Result<std::shared_ptr<ProjectImplStandard>> Open(const std::filesystem::path& path);

    // Makes a created, not yet initialised container a protected one: its block
    // bodies are scrambled with `key`. False in any other state, and in mask mode.
    bool SetProtectionKey(const ProtectionKey& key);
    bool IsMaskMode() const { return m_maskMode; }
    // The container lies on media that cannot be written.
    bool IsReadOnly() const { return m_readOnly; }
    bool IsProtected() const;

    // ProjectImpl
    ProjectStatus GetStatus() const override { return m_status.load(); }
    void Init(DataType dataType, Channels channels, const glm::ivec3& blockSize, int frameCount,
              int pyramidHeight) override;
    bool AddBlock(Raster block, int frame, int path, MemoryReservation reservation,
                  bool keep) override;
    bool TakesUnfilledBlocks(uint64_t blockBytes) const override;
    bool AddUnfilledBlock(Raster block, int frame, int path, MemoryReservation reservation,
                          std::shared_ptr<const BlockFill> fill) override;
    void Wait() override;
    // Refuses (an error logged, the status left PS_CONVERTING, the container left
    // incomplete) while a block handed to AddBlock could not be stored; adding such a
    // block again, successfully, lifts the refusal.
    void FinilizeConversion() override;
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation,
                               bool keep) override;
    Raster GetBlock(int frame, int block, bool request, std::function<bool()> stillWanted) override;
    bool DoesBlockExist(int frame, int block) const override;
    glm::ivec3 GetBlockSize() const override;
    int GetPyramidHeight() const override;
    int GetFrameCount() const override;
    int GetTreeK() const override { return 8; }
    DataType GetDataType() const override;
    Channels GetChannelCount() const override;
    std::filesystem::path GetPathToVegFile() const override { return m_path; }
    DBAccessor GetDBAccessor() const override;
    // None in mask mode.
    Raster GetMaskBlockRaster(int frame, int block) override;
    Raster GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                            std::function<bool()> stillWanted) override;
    std::string CreateBlockHash() override;

    // What the live project builder reaches: the header record (guarded by the
    // index mutex), the container file and the lock every writer of it holds while
    // it moves the position and writes, and the block index (guarded by the index
    // mutex). A record written through the file must be flushed before its offset
    // enters the index: readers do not see the stream's buffer.
    ProjectHeader& GetHeader() { return m_header; }
    Qe::FileHandle& GetContainerFile() { return m_file; }
    std::mutex& GetContainerFileMutex() { return m_fileMutex; }
    BlockIndex& GetBlockIndex() { return m_index; }
    std::mutex& GetIndexMutex() { return m_indexMutex; }

    bool IsOwnThread() const override;

    // Drops every decoded block held in memory.
    void ClearCache();
    // Decoded blocks held in memory.
    size_t GetCachedBlockCount() const;

    // For tests: runs as each read of a block record from the disk starts (true) and
    // ends (false), on the reading thread, with no lock of the project held. Set it
    // while no block is being read.
    void SetRecordReadHook(std::function<void(bool starting)> hook);
    // For tests: runs before each part of a record written as its block's pieces are
    // compressed is written, on the writing thread, with no lock of the project held.
    // Set it while no block is being added.
    void SetRecordWriteHook(std::function<void(int path)> hook);

private:
    struct Pending
    {
        uint64_t sequence = 0;
        // Empty once the block's compressed form is complete and only written meanwhile:
        // a synchronous read then waits for the record (m_recordsDone).
        Raster raster;
        // Until all of it is in, for a block handed over before.
        std::shared_ptr<const BlockFill> fill;
    };

    ProjectImplStandard(const std::filesystem::path& path, bool maskMode);
    // Pools and the memory budget.
    void Start();
    void Close();
    // Opens the container file and checks it: magic, version, header, index, first record.
    Ve::Status OpenContainer();
    Ve::Status FindIndex(uint64_t fileSize);
    bool CheckIndex(const BlockIndex& index, uint64_t indexOffset) const;
    std::optional<uint64_t> SearchEarlierIndex(uint64_t fileSize);
    // A finished container that lost its index (cut short, or the index damaged): the
    // index is rebuilt from the records themselves and what is missing is reported.
    // False when no record is found.
    bool RecoverIndexFromRecords(uint64_t fileSize);
    // For a finished container that ends short: the size the file had, from the last
    // record it still starts (whole or cut) and the index that followed it. Nothing when
    // the file is not shorter than that or its header cannot size an index.
    std::optional<uint64_t> ExpectedSizeOfCutFile(uint64_t fileSize);
    // The error that names how much of a cut file is missing, or `fallback` when the
    // file is not found cut short.
    Ve::Status TruncatedOr(const char* fallback, uint64_t fileSize);
    // The offset of the next record marker at or after `from`, or fileSize.
    uint64_t NextRecordMarker(uint64_t from, uint64_t fileSize);

    // What a failed read of a stored record does: a caller that asked for the block logs
    // it; a streaming read counts it, and the block is given up after kReadAttempts.
    enum class OnReadFailure
    {
        Log,
        CountAttempt,
    };
    static constexpr int kReadAttempts = 3;
    // One block record from the disk, decoded; an invalid raster when absent or bad.
    Raster ReadBlock(int frame, int path, const MemoryReservation* reservation,
                     OnReadFailure onFailure);
    void CountFailedRead(int frame, int path);
    // Index mutex held.
    bool IsGivenUp(uint64_t block) const;
    bool Add(Raster block, int frame, int path, MemoryReservation reservation, bool keep,
             std::shared_ptr<const BlockFill> fill);
    // Whether a block of this many bytes is compressed in pieces on several workers.
    bool CompressesInPieces(uint64_t blockBytes) const;
    void Encode(int frame, int path, uint64_t block, uint64_t sequence, Raster raster,
                MemoryReservation reservation, std::shared_ptr<const BlockFill> fill);
    // A block compressed in pieces on the pool, joined and written as its pieces come.
    struct PieceJob;
    void EncodePiece(const std::shared_ptr<PieceJob>& job, int piece);
    // A pool task compressing queued pieces, in the order they were queued, until none
    // are left.
    void RunPieces();
    // How many such tasks compress pieces at once.
    static int PieceRunnerCount();
    // Joins the pieces compressed so far, in order, and writes them when the job holds
    // the file's end; the last piece completes the record.
    void JoinPieces(const std::shared_ptr<PieceJob>& job);
    void FinishPieces(const std::shared_ptr<PieceJob>& job);
    // The record of a block whose body is `parts` (bodySize bytes together); `holder`
    // keeps them and goes with the reservation once they are written. While a record is
    // being written as it is made, the others wait in m_waitingRecords.
    void WriteRecord(int frame, int path, uint64_t block, uint64_t sequence,
                     const std::vector<std::pair<const char*, size_t>>& parts, int32_t bodySize,
                     std::shared_ptr<const void> holder, MemoryReservation reservation);
    struct WaitingRecord;
    // Writes a record at the place it took and completes it.
    void WriteRecordAt(uint64_t offset, WaitingRecord record);
    // Gives the place [offset, end) of a record that was not written back to the next one.
    void ReleasePlace(uint64_t offset, uint64_t end);
    // While converting, allocates the file's room for a record at [offset, end) that is not
    // allocated yet, with some for the records after it.
    void AllocateAhead(const Platform::PositionalFile& file, uint64_t offset, uint64_t end);
    // Publishes a record written at `offset` (or not), lets its memory go, and saves the
    // index when that is due.
    void CompleteRecord(int frame, int path, uint64_t block, uint64_t sequence, uint64_t offset,
                        bool written, std::shared_ptr<const void> holder,
                        MemoryReservation reservation);

    // The latest version of `block` could not be stored.
    void MarkUnstored(uint64_t block, uint64_t sequence);
    // Lets the idle buffers of compressed bodies go back to the system.
    void DropBodyBuffers();
    // Opens the read-only descriptor block reads use.
    Ve::Status OpenBlockReader();
    // All bytes written up to `end` have reached the file (a stream flush cannot
    // report a failed write by itself). File mutex held, after a flush.
    bool IsOnDisk(uint64_t end) const;
    // Appends the index and trailer, then rewrites header and version word.
    bool PersistIndex();
    bool WriteHeader();
    // Raw bytes of one block of this project.
    uint64_t RawBlockSize() const;
    Raster::DataType RasterType() const;
    bool CanReadBlocks() const;
    const ProtectionKey* BlockKey() const;
    // The kind of the records this project writes: mask, or image shuffled for its
    // component width or not.
    int32_t RecordKind() const;
    // Makes room for blocks of `frame`: grows the index, or sizes it anew while it
    // holds no block and the header's tree changed. Index mutex held.
    bool EnsureIndexFor(int frame);

    // The file blocks are written to: the temporary of a replacing mask, or the path.
    std::filesystem::path WritePath() const;
    // Renames a finished replacing mask over the saved one (true when there is none to).
    bool ReplaceWithFinishedMask();
    // Removes the temporary of a replacing mask that was not finished.
    void DiscardUnfinishedMask();

    std::filesystem::path m_path;
    // A mask that replaces one is written here, beside it, and renamed over it once it is
    // whole; empty when the file is written in place.
    std::filesystem::path m_writePath;
    bool m_maskMode;
    bool m_readOnly = false;

    mutable std::mutex m_indexMutex;
    ProjectHeader m_header;
    uint32_t m_versionWord = IO_VERSION;
    BlockIndex m_index;
    uint64_t m_persistedChanges = 0;
    ProjectHeader m_persistedHeader;
    std::unordered_map<uint64_t, Pending> m_pending;
    // Told whenever a pending block leaves m_pending (under m_indexMutex).
    std::condition_variable m_recordsDone;
    uint64_t m_sequence = 0;
    // Save the index once every block added up to this one is written (0: nothing
    // to save).
    uint64_t m_persistAfter = 0;
    // Blocks whose latest version could not be stored: a conversion cannot finish.
    std::set<uint64_t> m_unstored;
    // Failed streaming reads per stored block; a block that reached kReadAttempts is
    // left out as if absent until a new version of it is stored.
    std::unordered_map<uint64_t, int> m_failedReads;
    // What block reads read through. Set before the pools start and reset after they
    // stopped, so the writer uses it freely; other threads copy it under the index
    // mutex, and a read in flight keeps its descriptor open.
    std::shared_ptr<const Platform::PositionalFile> m_reader;
    std::function<void(bool)> m_readHook;
    std::function<void(int)> m_writeHook;

    mutable std::mutex m_fileMutex;
    Qe::FileHandle m_file;
    // Where the next record goes: the end of the last thing written.
    uint64_t m_appendOffset = 0;
    // Records up to here are written into room allocated beforehand.
    uint64_t m_preallocatedEnd = 0;
    // A record being written as its pieces are compressed holds the end of the file
    // until its size is known, once its last piece is joined; records finished meanwhile
    // wait.
    struct WaitingRecord
    {
        int frame = 0;
        int path = 0;
        uint64_t block = 0;
        uint64_t sequence = 0;
        std::vector<std::pair<const char*, size_t>> parts;
        int32_t bodySize = 0;
        std::shared_ptr<const void> holder;
        MemoryReservation reservation;
    };
    bool m_openRecord = false;
    std::vector<WaitingRecord> m_waitingRecords;

    std::atomic<ProjectStatus> m_status{PS_CLOSED};
    std::optional<ProtectionKey> m_key;
    mutable std::atomic<bool> m_keyMissingReported{false};

    std::unique_ptr<MetadataStore> m_meta;

    // Buffers of compressed bodies, reused once their records are written (made for the
    // first block encoded: all blocks of a project have one size).
    std::mutex m_bodyBuffersMutex;
    std::shared_ptr<BufferPool> m_bodyBuffers;
    // The same for the pieces large blocks are compressed in.
    std::shared_ptr<BufferPool> m_pieceBuffers;
    // Guards the pieces waiting to be compressed and the count of pool tasks compressing
    // them.
    std::mutex m_pieceQueueMutex;
    std::deque<std::pair<std::shared_ptr<PieceJob>, int>> m_pieceQueue;
    int m_pieceRunners = 0;

    // Declared last: stopped first, before anything their jobs use goes away.
    std::unique_ptr<TaskManager> m_pool;
};
} // namespace ProjectIO
