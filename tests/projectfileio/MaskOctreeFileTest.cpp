#include "projectfileio/MaskOctreeFile.h"
#include "ProjectTestUtil.h"
#include "projectfileio/MaskOctreeReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <set>

using namespace ProjectIO;
using namespace ProjectTest;

// The mask editor's log of block records: created whole, committed after its records,
// recovered from the ".mib" backup when a save was cut short.
namespace
{
const glm::ivec3 kBlock(8, 8, 4);
const int kHeight = 1;
const int kNodes = 9;

MaskOctreeFile::Header MakeHeader()
{
    MaskOctreeFile::Header header;
    header.blockSize = kBlock;
    header.frameCount = 1;
    header.pyramidHeight = kHeight;
    return header;
}

BlockIndex FreshIndex()
{
    BlockIndex index(BlockIndex::kAbsentInMaskFile);
    EXPECT_TRUE(index.Init(8, 1, kHeight));
    return index;
}

std::vector<uint16_t> Body(uint16_t value)
{
    return std::vector<uint16_t>(MaskOctreeFile::BodySize(kBlock) / 2, value);
}

// One save as the driver makes it: every node gets a new record at the append offset
// holding `generation`, then the index is committed.
Ve::Status SaveGeneration(const std::filesystem::path& path, BlockIndex& index, uint16_t generation)
{
    const uint64_t record = MaskOctreeFile::RecordSize(kBlock);
    const std::vector<uint16_t> body = Body(generation);
    for (int node = 0; node < kNodes; ++node)
    {
        const uint64_t offset = index.GetIndexOffset();
        index.SetOffset(0, node, offset);
        index.SetIndexOffset(offset + record);
        if (Ve::Status s =
                MaskOctreeFile::WriteRecord(path, offset, 0, node, body.data(), body.size() * 2);
            !s)
            return s;
    }
    return MaskOctreeFile::Commit(path, index);
}

// The generation every node of the committed mask holds, or -1 when they differ or a
// record cannot be read.
int GenerationOf(const std::filesystem::path& path, const BlockIndex& index)
{
    int generation = -2;
    for (int node = 0; node < kNodes; ++node)
    {
        const uint64_t entry = index.GetEntry(uint64_t(node));
        if (entry < 2)
            return generation == -2 && node == 0 ? 0 : -1;
        std::vector<uint16_t> body = Body(0);
        if (!MaskOctreeFile::ReadBody(path, entry, 0, node, body.data(), body.size() * 2))
            return -1;
        if (generation == -2)
            generation = body[0];
        for (uint16_t v : body)
            if (v != generation)
                return -1;
    }
    return generation;
}

struct Fixture
{
    VeTest::TempDir dir;
    std::filesystem::path path = dir / "volume.vek";
};
} // namespace

TEST(MaskOctreeFile, NewFileIsHeaderAndIndexAndBackupMatches)
{
    Fixture f;
    BlockIndex index = FreshIndex();
    ASSERT_TRUE(MaskOctreeFile::Create(f.path, MakeHeader(), index));
    const std::vector<uint8_t> bytes = ReadAll(f.path);
    // 36 header bytes, then capacity 16 entries of the index and its trailer.
    ASSERT_EQ(bytes.size(), 36u + 24u + 8u * 16u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 0x5EDA8A6Du);
    EXPECT_EQ(At<uint32_t>(bytes, 4), 2u);
    EXPECT_EQ(At<int32_t>(bytes, 8), 8);
    EXPECT_EQ(At<int32_t>(bytes, 28), 1);
    EXPECT_EQ(At<int32_t>(bytes, 32), 1);
    EXPECT_EQ(At<uint64_t>(bytes, bytes.size() - 12), 36u);
    EXPECT_EQ(At<uint32_t>(bytes, bytes.size() - 4), 0x58444E49u);
    EXPECT_EQ(MaskOctreeFile::BackupPath(f.path), f.dir / "volume.mib");
    const std::vector<uint8_t> backup = ReadAll(f.dir / "volume.mib");
    ASSERT_EQ(backup.size(), 16u + bytes.size() - 36u);
    EXPECT_EQ(At<uint64_t>(backup, 0), 36u);
    EXPECT_EQ(At<uint64_t>(backup, 8), bytes.size());
    EXPECT_TRUE(std::equal(backup.begin() + 16, backup.end(), bytes.begin() + 36));

    MaskOctreeFile::Header header;
    BlockIndex opened(BlockIndex::kAbsentInMaskFile);
    std::string error;
    EXPECT_EQ(MaskOctreeFile::Open(f.path, header, opened, error), MaskOctreeFile::Opened::Intact);
    EXPECT_EQ(header.blockSize, kBlock);
    EXPECT_EQ(opened.GetIndexOffset(), 36u);
    EXPECT_EQ(MaskOctreeFile::Open(f.dir / "none.vek", header, opened, error),
              MaskOctreeFile::Opened::Missing);
}

TEST(MaskOctreeFile, SavesAreReadByTheStorageReader)
{
    VeTest::TempDir dir;
    Project project = Convert(dir.Path(), "volume", Raster::R16, kBlock, 1, kHeight);
    const std::filesystem::path path = project.GetPathToVekFile();
    BlockIndex index = FreshIndex();
    ASSERT_TRUE(MaskOctreeFile::Create(path, MakeHeader(), index));
    ASSERT_TRUE(SaveGeneration(path, index, 7));
    ASSERT_TRUE(SaveGeneration(path, index, 8));
    // The storage's own reader sees the last save through the project's mask path.
    MaskOctreeReader reader;
    ASSERT_TRUE(reader.Init(project, UINT16, SingleChannel, kBlock, 1, kHeight));
    const Raster block = reader.ReadBlock(0, 3);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(block.GetData())[5], 8);
    EXPECT_EQ(GenerationOf(path, index), 8);
    EXPECT_EQ(project.GetAllMaskIDs(""), std::vector<uint16_t>{8});
}

TEST(MaskOctreeFile, DamagedTailIsCutBackToTheBackup)
{
    Fixture f;
    BlockIndex index = FreshIndex();
    ASSERT_TRUE(MaskOctreeFile::Create(f.path, MakeHeader(), index));
    ASSERT_TRUE(SaveGeneration(f.path, index, 3));
    const std::vector<uint8_t> committed = ReadAll(f.path);
    // Damage of every kind after the last commit: a torn index, records over the old
    // index, bytes appended, a lost trailer.
    std::vector<std::vector<uint8_t>> damaged;
    damaged.push_back(committed);
    damaged.back().resize(committed.size() - 5);
    damaged.push_back(committed);
    std::fill(damaged.back().end() - 100, damaged.back().end() - 20, 0xAB);
    damaged.push_back(committed);
    damaged.back().insert(damaged.back().end(), 333, 0x11);
    damaged.push_back(committed);
    damaged.back().back() = 0;
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        WriteAll(f.path, damaged[i]);
        MaskOctreeFile::Header header;
        BlockIndex opened(BlockIndex::kAbsentInMaskFile);
        std::string error;
        EXPECT_EQ(MaskOctreeFile::Open(f.path, header, opened, error),
                  MaskOctreeFile::Opened::Recovered)
            << i << " " << error;
        EXPECT_EQ(ReadAll(f.path), committed) << i;
        EXPECT_EQ(GenerationOf(f.path, opened), 3) << i;
    }
    // Without the backup the damage cannot be repaired.
    std::filesystem::remove(f.dir / "volume.mib");
    WriteAll(f.path, damaged[0]);
    MaskOctreeFile::Header header;
    BlockIndex opened(BlockIndex::kAbsentInMaskFile);
    std::string error;
    EXPECT_EQ(MaskOctreeFile::Open(f.path, header, opened, error), MaskOctreeFile::Opened::Broken);
}

// A child saves generation after generation and reports each commit; it is killed at
// many points of its saves. The file always reopens with every node of one generation:
// the last one reported, or the one being saved.
TEST(MaskOctreeFile, KilledSavesReopenOldOrNew)
{
    Fixture f;
    {
        BlockIndex index = FreshIndex();
        ASSERT_TRUE(MaskOctreeFile::Create(f.path, MakeHeader(), index));
    }
    const uint64_t record = MaskOctreeFile::RecordSize(kBlock);
    int lastSeen = 0;
    std::set<int> outcomes;
    for (int round = 0; round < 24; ++round)
    {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const uint64_t start = std::filesystem::file_size(f.path);
        KillWhileWriting(
            [&]
            {
                ::close(pipeEnds[0]);
                MaskOctreeFile::Header header;
                BlockIndex index(BlockIndex::kAbsentInMaskFile);
                std::string error;
                if (MaskOctreeFile::Open(f.path, header, index, error) ==
                    MaskOctreeFile::Opened::Broken)
                    return;
                int generation = GenerationOf(f.path, index);
                for (;;)
                {
                    ++generation;
                    if (!SaveGeneration(f.path, index, uint16_t(generation)))
                        return;
                    const int32_t done = generation;
                    if (::write(pipeEnds[1], &done, sizeof(done)) != sizeof(done))
                        return;
                }
            },
            // Even rounds stop it among the records of a save, odd ones once the file
            // holds the records of a save and part of its index.
            f.path,
            round % 2 == 0 ? start + uint64_t(round % 8 + 1) * record * 3 + uint64_t(round) * 17
                           : start + uint64_t(round / 2 % 4 + 1) * kNodes * record - 100);
        ::close(pipeEnds[1]);
        int32_t committed = lastSeen;
        int32_t value = 0;
        while (::read(pipeEnds[0], &value, sizeof(value)) == sizeof(value))
            committed = value;
        ::close(pipeEnds[0]);

        MaskOctreeFile::Header header;
        BlockIndex index(BlockIndex::kAbsentInMaskFile);
        std::string error;
        const MaskOctreeFile::Opened opened = MaskOctreeFile::Open(f.path, header, index, error);
        ASSERT_NE(opened, MaskOctreeFile::Opened::Broken) << round << " " << error;
        const int generation = GenerationOf(f.path, index);
        EXPECT_TRUE(generation == committed || generation == committed + 1)
            << "round " << round << ": generation " << generation << ", committed " << committed;
        lastSeen = std::max(generation, 0);
        outcomes.insert(int(opened) * 2 + (generation == committed ? 0 : 1));
    }
    // How the rounds ended, for the log: (opened kind) x (old or new).
    for (int outcome : outcomes)
        std::fprintf(stderr, "outcome: opened %d, %s\n", outcome / 2, outcome % 2 ? "new" : "old");
}
