#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/narration/NarrationTestSupport.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "foundation/learningmodules/LearningModule.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
using namespace NarrationTest;

// The fixtures of presentation_fixtures.py over the engine's world-state record.
class PresentationFixtures : public Fixtures
{
public:
    PresentationFixtures() : Fixtures("presentation_fixtures.py") {}
};

PresentationFile ReadPresentation(const std::string& bytes)
{
    PresentationFile file;
    QeSerialisation::Read(MemoryOf(bytes), file);
    return file;
}

std::string Failure(const std::string& bytes)
{
    try
    {
        ReadPresentation(bytes);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

void PutInt32(std::string& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

TEST(PresentationFile, AnEmptyFormat5FileIs54BytesAndProtectingItKeepsItsHeader)
{
    PresentationFixtures fixtures;
    ASSERT_TRUE(fixtures.Written());
    PresentationFile file;
    file.header.formatVersion = 5;
    const std::string bytes = PresentationWriters::EncodePresentationFile(file);
    EXPECT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes, fixtures.Bytes("empty5.vep"));

    file.header.SetEncrypted(true);
    EXPECT_EQ(file.header.formatVersion, 0x8005);
    EXPECT_EQ(file.header.GetVersion(), 5);
    EXPECT_TRUE(file.header.IsEncrypted());
    file.header.SetEncrypted(false);
    EXPECT_EQ(file.header.formatVersion, 5);

    PresentationFile::ThumbnailGrabber grabber;
    QeSerialisation::Read(MemoryOf(bytes), grabber);
    EXPECT_EQ(grabber.thumbnail.GetSize(), 0u);
}

TEST(PresentationFile, EveryFormatReadsAndWritesBackByteEqual)
{
    PresentationFixtures fixtures;
    ASSERT_TRUE(fixtures.Written());
    for (const char* name : {"v2.vep", "v4.vep", "v5.vep", "v6.vep"})
    {
        SCOPED_TRACE(name);
        const std::string bytes = fixtures.Bytes(name);
        const PresentationFile file = ReadPresentation(bytes);
        EXPECT_EQ(PresentationWriters::EncodePresentationFile(file), bytes);
        EXPECT_EQ(file.header.title, "Talk");
        EXPECT_EQ(file.header.minBuildNumber, 77u);
        ASSERT_EQ(file.projects.size(), 1u);
        EXPECT_EQ(file.projects[0].url, "http://x");
        ASSERT_EQ(file.files.size(), 1u);
        EXPECT_EQ(file.files[0].format, PresentationFile::PNG);
        ASSERT_EQ(file.narrations.size(), 1u);
        EXPECT_EQ(file.narrations[0].narrationDurationSeconds, 12);
    }
    // Format 2: no modules or order; the narration keeps its defaults past the thumbnail.
    const PresentationFile v2 = ReadPresentation(fixtures.Bytes("v2.vep"));
    EXPECT_TRUE(v2.learningModules.empty());
    EXPECT_TRUE(v2.presentationOrder.empty());
    EXPECT_EQ(v2.narrations[0].narrationAudioTrack.GetSize(), 0u);
    EXPECT_EQ(v2.narrations[0].narrationThumbnail.GetSize(), 5u);
    EXPECT_TRUE(v2.narrations[0].narrationIndex.empty());
    EXPECT_EQ(v2.narrations[0].narrationFormatVersion, 1);

    // Format 4: the old seek index and every exercise kind.
    const PresentationFile v4 = ReadPresentation(fixtures.Bytes("v4.vep"));
    EXPECT_EQ(v4.narrations[0].narrationIndex.size(), 2u);
    EXPECT_EQ(v4.narrations[0].narrationIndex.at(2.0).fileOffset, 20u);
    EXPECT_EQ(v4.narrations[0].narrationFormatVersion, 5);
    EXPECT_EQ(v4.narrations[0].seekThumbnails.size(), 1u);
    ASSERT_EQ(v4.learningModules.size(), 2u);
    const std::vector<LearningModule::ExerciseInfo> exercises =
        v4.learningModules[0].GetExercises();
    ASSERT_EQ(exercises.size(), 8u);
    for (int32_t type = 0; type < 8; ++type)
        EXPECT_EQ(exercises[size_t(type)].exercise->GetExerciseType(), type);
    EXPECT_EQ(v4.presentationOrder,
              (std::vector<PresentationFile::PresentationItemType>{
                  PresentationFile::NarrationItem, PresentationFile::LearningModuleItem,
                  PresentationFile::LearningModuleItem}));
    // Format 6 is read as 5: the same content.
    std::string v6 = fixtures.Bytes("v6.vep");
    v6[0] = 5;
    EXPECT_EQ(v6, fixtures.Bytes("v5.vep"));
}

TEST(PresentationFile, ACutOrImpossibleCountFailsWithAReasonKeepingWhatWasRead)
{
    PresentationFixtures fixtures;
    ASSERT_TRUE(fixtures.Written());
    const std::string bytes = fixtures.Bytes("v5.vep");
    const size_t narrationsAt = bytes.find("Intro") - 8;
    // Every field is cut; inside the world-state records (tested with their own reader) a
    // cut every few bytes is enough.
    const size_t recordsFrom = narrationsAt + 60;
    const size_t modulesAt = bytes.find("All") - 12;
    for (size_t cut = 0; cut<bytes.size(); cut += cut> recordsFrom && cut < modulesAt ? 61 : 1)
        ASSERT_FALSE(Failure(bytes.substr(0, cut)).empty()) << cut;

    // Inside the narrations the projects and files read before stay.
    PresentationFile partial;
    EXPECT_THROW(QeSerialisation::Read(MemoryOf(bytes.substr(0, narrationsAt + 10)), partial),
                 std::runtime_error);
    EXPECT_EQ(partial.projects.size(), 1u);
    EXPECT_EQ(partial.files.size(), 1u);

    // The project count follows the header (22 bytes and "Talk", "Ann", the date, "About
    // it"), the tags and the empty preview.
    const size_t projectsAt = 22 + 4 + 3 + 20 + 8 + 14 + 8;
    for (const auto& [count, reason] :
         {std::pair<int32_t, const char*>{-1, "negative count of projects"},
          {std::numeric_limits<int32_t>::max(), "more projects than the file holds"}})
    {
        std::string damaged = bytes;
        PutInt32(damaged, projectsAt, count);
        EXPECT_NE(Failure(damaged).find(reason), std::string::npos) << Failure(damaged);
    }
    // An exercise type of no kind ends the read with its reason.
    std::string unknown = bytes;
    const size_t typeAt = bytes.find("p0") - 4 - 4 - 4;
    for (int32_t type : {8, 2048})
    {
        PutInt32(unknown, typeAt, type);
        EXPECT_NE(Failure(unknown).find("invalid exercise type " + std::to_string(type)),
                  std::string::npos);
    }
}

TEST(PresentationFile, TheWritersKeepTitlesInsideTheFolderAndWriteDurably)
{
    VeTest::EngineSandbox sandbox{fs::path()};
    const fs::path folder =
        Qe::FileSystem::GetAbsolutePath("presentation", Qe::Location::ProgramData);
    // What would leave the folder becomes '_' in the file's name; the title stays.
    const std::pair<std::string, std::string> titles[] = {
        {"../x", "___x.vep"}, {"a/b", "a_b.vep"}, {"a\\b", "a_b.vep"},
        {"t\x01", "t_.vep"},  {"..", "__.vep"},   {"C:Q", "C_Q.vep"},
    };
    for (const auto& [title, name] : titles)
    {
        ASSERT_TRUE(
            PresentationWriters::WriteNewPresentationFile(title, "", "", 1, {}, {}, {}, {}, {}))
            << title;
        PresentationFile written;
        QeSerialisation::Read(MemoryOf(ReadFile(folder / name)), written);
        EXPECT_EQ(written.header.title, title);
    }
    EXPECT_FALSE(PresentationWriters::WriteNewPresentationFile("", "", "", 1, {}, {}, {}, {}, {}));
    // Nothing was written beside the folder.
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(folder.parent_path()))
        if (entry.is_regular_file() && entry.path().parent_path() != folder)
            outside.push_back(entry.path().string());
    EXPECT_EQ(outside, std::vector<std::string>{});
    ASSERT_TRUE(PresentationWriters::WriteNewPresentationFile(
        "Talk", "Ann", "D", 9, {}, {}, {PresentationFile::NarrationItem}, {}, {}));
    const fs::path written =
        Qe::FileSystem::GetAbsolutePath("presentation/Talk.vep", Qe::Location::ProgramData);
    PresentationFile back;
    QeSerialisation::Read(MemoryOf(ReadFile(written)), back);
    EXPECT_EQ(back.header.formatVersion, 5);
    EXPECT_EQ(back.header.minBuildNumber, 9u);
    EXPECT_EQ(back.header.creationDateString.size(), 20u);
    EXPECT_EQ(back.header.creationDateString.back(), 'Z');
    EXPECT_EQ(back.presentationOrder.size(), 1u);

    // A module record without an exercise is refused and the old file stays.
    const std::string before = ReadFile(written);
    back.learningModules.emplace_back("m");
    back.learningModules.back().AddExercise(LearningModule::ExerciseInfo());
    EXPECT_FALSE(PresentationWriters::WritePresentationFileByTitle(back));
    EXPECT_EQ(ReadFile(written), before);
}
} // namespace
