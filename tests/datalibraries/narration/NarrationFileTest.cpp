#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/narration/NarrationTestSupport.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "statesync/WorldStateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

using namespace NarrationTest;

namespace
{
NarrationFile ReadBytes(const std::string& bytes)
{
    NarrationFile file;
    QeSerialisation::Read(MemoryOf(bytes), file);
    return file;
}

// The reason a read of bytes fails, or "" when it succeeds.
std::string ReadFailure(const std::string& bytes)
{
    try
    {
        ReadBytes(bytes);
        return "";
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}

void PutInt(std::string& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

class NarrationFileFixtures : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_fixtures = new Fixtures(); }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_fixtures->Written()); }
    static Fixtures* s_fixtures;
};
Fixtures* NarrationFileFixtures::s_fixtures = nullptr;
} // namespace

TEST_F(NarrationFileFixtures, EveryVersionReadsItsFieldsAndWritesBackByteEqual)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        bool audio;
        size_t indexEntries;
        size_t thumbnails;
        bool drawings;
    };
    const Case cases[] = {
        {"v1.ven", 1, false, 0, 0, false}, {"v3.ven", 3, true, 2, 0, false},
        {"v4.ven", 4, true, 2, 1, false},  {"v5.ven", 5, true, 2, 1, true},
        {"v7.ven", 7, true, 2, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = s_fixtures->Bytes(c.name);
        // Once from memory, once from the file on disk.
        NarrationFile fromDisk;
        Qe::FileHandle disk(
            std::make_unique<Qe::CFile>(s_fixtures->Path(c.name), Qe::IFile::FILE_READ),
            s_fixtures->Path(c.name));
        ASSERT_TRUE(disk.Valid());
        QeSerialisation::Read(disk, fromDisk);
        EXPECT_EQ(disk.Tell(), bytes.size());
        for (const NarrationFile& file : {ReadBytes(bytes), fromDisk})
        {
            EXPECT_EQ(file.header.formatVersion, c.version);
            EXPECT_EQ(uint32_t{file.header.minBuildNumber}, 4242u);
            EXPECT_EQ(file.projectNames, (std::vector<std::string>{"Brain", "Heart"}));
            EXPECT_EQ(file.supplementaryFilePaths, std::vector<std::string>{"supplemental/a.png"});
            EXPECT_EQ(file.narration.narrationDurationSeconds, 42);
            EXPECT_EQ(BytesOf(file.narration.recording), "RECORDS-0123456789");
            EXPECT_EQ(BytesOf(file.audioTrack), c.audio ? "RIFF....WAVEfmt audio" : "");
            ASSERT_EQ(file.narrationIndex.size(), c.indexEntries);
            EXPECT_EQ(file.seekThumbnails.size(), c.thumbnails);
            if (c.indexEntries)
            {
                EXPECT_EQ(file.narrationIndex.at(0.5).fileOffset, 100u);
                EXPECT_EQ(file.narrationIndex.at(1.5).fileOffset, 200u);
                EXPECT_EQ(file.narrationIndex.at(1.5).drawingNodes.size(), c.drawings ? 2u : 0u);
            }
            if (c.drawings)
            {
                const auto& slot = file.narrationIndex.at(1.5).drawingNodes[0];
                ASSERT_EQ(slot.size(), 2u);
                EXPECT_EQ(slot[1].strokeId, 9);
                EXPECT_FLOAT_EQ(slot[1].color.z, 2.0f + 8.0f);
            }
            if (c.thumbnails)
            {
                const Raster& thumbnail = file.seekThumbnails.at(0.5);
                EXPECT_EQ(thumbnail.GetSize(), glm::ivec3(3, 2, 1));
            }
            Raster preview;
            file.preview.Seek(0);
            QeSerialisation::ReadRaster(file.preview, preview);
            EXPECT_EQ(preview.GetSize(), glm::ivec3(2, 2, 1));
            EXPECT_EQ(NarrationWriters::EncodeNarrationFile(file), bytes);
        }
    }
}

TEST_F(NarrationFileFixtures, OfTwoIndexEntriesAtOneTimeTheSecondStays)
{
    const NarrationFile file = ReadBytes(s_fixtures->Bytes("twice.ven"));
    ASSERT_EQ(file.narrationIndex.size(), 1u);
    const NarrationFile::NarrationIndexEntry& entry = file.narrationIndex.at(1.0);
    EXPECT_EQ(entry.fileOffset, 300u);
    ASSERT_EQ(entry.drawingNodes.size(), 2u);
    EXPECT_EQ(entry.drawingNodes[0].size(), 2u);
}

TEST_F(NarrationFileFixtures, AnEmptyVersionFiveFileIsFiftyBytes)
{
    NarrationFile empty;
    empty.header.formatVersion = 5;
    const std::string bytes = NarrationWriters::EncodeNarrationFile(empty);
    EXPECT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes, s_fixtures->Bytes("empty.ven"));
    // An empty blob is its eight zero bytes and leaves the in-memory file empty.
    EXPECT_EQ(bytes.substr(18, 8), std::string(8, '\0'));
    const NarrationFile back = ReadBytes(bytes);
    EXPECT_EQ(back.preview.GetSize(), 0u);
    EXPECT_TRUE(back.narrationIndex.empty());
}

TEST_F(NarrationFileFixtures, AVersionFourFileWithANewPreviewChangesOnlyThePreview)
{
    const std::string bytes = s_fixtures->Bytes("v4.ven");
    NarrationFile file = ReadBytes(bytes);
    const size_t oldPreview = file.preview.GetSize();
    Qe::FileHandle preview(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::WriteRaster(preview, Raster::ConstructEmpty(Raster::RGBA8, {5, 4, 1}));
    file.preview = preview;
    const std::string rewritten = NarrationWriters::EncodeNarrationFile(file);
    // The preview blob starts after header, lists, duration and the recording blob.
    const size_t at = 6 + 4 + (4 + 5) + (4 + 5) + 4 + (4 + 18) + 4 + 8 + 18;
    EXPECT_EQ(rewritten.substr(0, at), bytes.substr(0, at));
    const size_t tail = bytes.size() - at - 8 - oldPreview;
    EXPECT_EQ(rewritten.substr(rewritten.size() - tail), bytes.substr(bytes.size() - tail));
    EXPECT_EQ(ReadBytes(rewritten).header.formatVersion, 4);
}

TEST_F(NarrationFileFixtures, DamagedFilesAreRefusedWithAReason)
{
    const std::string v5 = s_fixtures->Bytes("v5.ven");
    const size_t record = s_fixtures->Record().size();
    // Cuts in every field before the index, through the world states and in every field
    // after them fail with a reason, never a crash or a huge allocation.
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut < 200; ++cut)
        cuts.push_back(cut);
    for (size_t cut = 200; cut < 200 + 2 * record; cut += 499)
        cuts.push_back(cut);
    for (size_t cut = v5.size() - 300; cut < v5.size(); ++cut)
        cuts.push_back(cut);
    for (size_t cut : cuts)
        ASSERT_NE(ReadFailure(v5.substr(0, cut)), "") << "cut at " << cut;
    EXPECT_EQ(ReadFailure(v5.substr(0, 1)),
              "IO Error. Failed on ReadUInt16 in QeSerialisation.h line 215");
    EXPECT_EQ(ReadFailure(v5.substr(0, 3)),
              "IO Error. Failed on ReadUInt in QeSerialisation.h line 199");

    // Counts of -1 and 2^31-1 at each count of the file, and a blob past the end.
    const size_t names = 6;
    const size_t duration = 6 + 4 + 9 + 9 + 4 + 22;
    const size_t recording = duration + 4;
    const size_t index = recording + 8 + 18 + 8 + 24 + 8 + 21;
    const size_t firstDrawings = index + 4 + 8 + record + 8;
    const size_t thumbnails = v5.size() - (4 + 8 + 16 + 8);
    for (size_t at : {names, index, firstDrawings, firstDrawings + 4, thumbnails})
    {
        for (int32_t count : {-1, std::numeric_limits<int32_t>::max()})
        {
            std::string damaged = v5;
            PutInt(damaged, at, count);
            EXPECT_NE(ReadFailure(damaged), "") << "count " << count << " at " << at;
        }
    }
    std::string longBlob = v5;
    const uint64_t huge = uint64_t(1) << 40;
    std::memcpy(longBlob.data() + recording, &huge, 8);
    EXPECT_NE(ReadFailure(longBlob), "");

    // A world state from a newer program.
    std::string newer = v5;
    PutInt(newer, index + 4 + 8 + StateSync::WorldStateBlock::Version,
           StateSync::WorldStateBlock::k_version + 1);
    EXPECT_NE(ReadFailure(newer), "");
}

TEST(NarrationWriters, TheNewNarrationWriterCopiesTheAudioAndSharesTheRecording)
{
    ScopedHome home;
    Qe::FileHandle recording = MemoryOf("records");
    const fs::path audioPath = home.Root().parent_path() / "voice.wav";
    WriteFile(audioPath, "RIFF-audio-bytes");
    Qe::FileHandle audio(std::make_unique<Qe::CFile>(audioPath, Qe::IFile::FILE_READ), audioPath);
    ASSERT_TRUE(audio.Valid());
    audio.Seek(4);
    ASSERT_TRUE(NarrationWriters::WriteNewNarrationFile(77, "Tour", recording, 12, {"P"}, {}, {},
                                                        audio, {}, {}));
    const std::string bytes = ReadFile(home.Root() / "narration" / "Tour.ven");
    const NarrationFile back = ReadBytes(bytes);
    EXPECT_EQ(back.header.formatVersion, 5);
    EXPECT_EQ(uint32_t{back.header.minBuildNumber}, 77u);
    EXPECT_EQ(BytesOf(back.narration.recording), "records");
    EXPECT_EQ(BytesOf(back.audioTrack), "RIFF-audio-bytes");
    EXPECT_EQ(back.narration.narrationDurationSeconds, 12);
    // No temporary file is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.Root() / "narration"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}
