#include "datalibraries/presentation/PresentationFileWriter.h"
#include "presentations/PresentationTestRig.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>

using namespace PresentationRig;

namespace
{
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What Python's csv module reads from the file: one JSON list of rows.
Json::Value ReadWithPythonCsv(const fs::path& path)
{
    const std::string command = "/usr/bin/python3 -c \"import csv,json,sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], "
                                "newline='')))))\" '" +
                                path.string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    Json::Value rows;
    std::istringstream stream(output);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, stream, &rows, &errors);
    return rows;
}

fs::path OnlyFileIn(const fs::path& folder, const std::string& extension)
{
    fs::path found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == extension)
            found = entry.path();
    return found;
}

void WriteJson(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(PresentationFiles, QuizResultsAreCsvThatPythonReadsRowByRow)
{
    Fixture rig;
    LearningModule module = Module("quiz", 2);
    rig.Store(
        Presentation("Quiz, part 1", 5, {}, {module}, {PresentationFile::LearningModuleItem}));
    ASSERT_TRUE(rig.manager->PlayPresentation("Quiz, part 1"));
    // The exercises being run are the presentation's own objects.
    const auto exercises =
        rig.manager->GetCurrentPresentation().learningModules.at(0).GetExercises();
    ASSERT_EQ(exercises.size(), 2u);
    auto first = std::static_pointer_cast<MenuExercise>(exercises[0].exercise);
    auto second = std::static_pointer_cast<MenuExercise>(exercises[1].exercise);
    first->Init(nullptr);
    second->Init(nullptr);
    first->ElapseTime(65.4f);
    first->Complete();

    rig.services.moduleRunning = false;
    rig.manager->Update();
    ASSERT_EQ(rig.services.prompts.size(), 1u);
    EXPECT_EQ(rig.services.prompts[0].second, "You scored 1 / 2.");

    const fs::path documents = Qe::FileSystem::GetAbsolutePath("", Qe::Location::Documents);
    const fs::path csv = OnlyFileIn(documents, ".csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.filename().string().rfind("Quiz, part 1_", 0), 0u);
    ASSERT_EQ(rig.services.uploads.size(), 1u);
    EXPECT_EQ(rig.services.uploads[0].second, csv.filename().string());

    const Json::Value rows = ReadWithPythonCsv(csv);
    ASSERT_EQ(rows.size(), 3u) << ReadText(csv);
    EXPECT_EQ(rows[0][2].asString(), "Time (hrs:mins:secs)");
    ASSERT_EQ(rows[1].size(), 7u);
    ASSERT_EQ(rows[2].size(), 7u);
    // The explanation's comma stays inside its column.
    EXPECT_EQ(rows[1][0].asString(), "Step 0, carefully");
    EXPECT_EQ(rows[1][1].asString(), "Yes");
    EXPECT_EQ(rows[1][2].asString(), "00:01:05");
    EXPECT_EQ(rows[1][5].asString(), "1");
    EXPECT_EQ(rows[2][1].asString(), "No");
    EXPECT_EQ(rows[2][5].asString(), "0");
    EXPECT_EQ(rows[2][6].asString(), "1");
    EXPECT_EQ(ReadText(csv).back(), '1') << "the file ends without a line end";
}

TEST(PresentationFiles, QuizFieldsAndTimes)
{
    struct Time
    {
        float seconds;
        const char* text;
    };
    for (const Time& t : {Time{65.4f, "00:01:05"}, Time{3725.0f, "01:02:05"},
                          Time{360000.0f, "100:00:00"}, Time{0.5f, "00:00:01"}})
        EXPECT_EQ(PresentationManager::FormatQuizTime(t.seconds), t.text) << t.seconds;
    EXPECT_EQ(PresentationManager::QuoteCsvField("plain"), "plain");
    EXPECT_EQ(PresentationManager::QuoteCsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(PresentationManager::QuoteCsvField("say \"hi\"\n"), "\"say \"\"hi\"\"\n\"");
}

TEST(PresentationFiles, ThePointsPossibleChooseTheEndMessage)
{
    Fixture rig;
    LearningModule module = Module("scored", 2);
    rig.Store(Presentation("Score", 5, {}, {module}, {PresentationFile::LearningModuleItem}));
    ASSERT_TRUE(rig.manager->PlayPresentation("Score"));
    for (const auto& info : rig.manager->GetCurrentPresentation().learningModules[0].GetExercises())
    {
        info.exercise->Init(nullptr);
        info.exercise->Complete();
    }
    rig.services.moduleRunning = false;
    rig.manager->Update();
    EXPECT_EQ(rig.services.prompts.back().second, "You scored 2 / 2.");
}

TEST(PresentationFiles, SubtitlesOfNarrationsMergeOntoTheTimeline)
{
    Fixture rig;
    PresentationFile::Narration first = TimedNarration("a", 12.0);
    PresentationFile::Narration second = TimedNarration("b", 30.0);
    first.narrationAudioTrack = Memory("ID3 first");
    second.narrationAudioTrack = Memory("ID3 second");
    rig.Store(Presentation("Talk", 5, {first, second}));
    std::vector<std::string> inputs;
    rig.services.transcribe = [&](const std::string& input, const std::string& output)
    {
        inputs.push_back(ReadText(input));
        if (inputs.size() == 1)
            WriteJson(output,
                      R"({"0": {"text": "one", "end": 2.5}, "1": {"text": "two", "end": 11}})");
        else
            WriteJson(output,
                      R"({"0": {"text": "three", "end": 4}, "1": {"text": 7, "end": "x"}})");
        return true;
    };
    rig.manager->GenerateSubtitles("presentation/Talk.vep");
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(inputs, (std::vector<std::string>{"ID3 first", "ID3 second"}));
    ASSERT_FALSE(rig.services.hudTexts.empty());
    EXPECT_EQ(rig.services.hudTexts.back().first, "We are done generating subtitles");

    const fs::path folder = rig.ProgramData() / "whisperTranscriptions";
    Json::Value merged;
    std::istringstream text(ReadText(folder / "TalkTranscription.json"));
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, text, &merged, &errors)) << errors;
    // A member of the wrong types is left out.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged["1"]["text"].asString(), "two");
    EXPECT_FLOAT_EQ(merged["1"]["end"].asFloat(), 11.0f);
    EXPECT_EQ(merged["2"]["text"].asString(), "three");
    EXPECT_FLOAT_EQ(merged["2"]["end"].asFloat(), 16.0f);
    // The inputs and the per-narration parts are gone.
    EXPECT_FALSE(fs::exists(folder / "Talk0Transcription.json"));
    EXPECT_TRUE(OnlyFileIn(rig.ProgramData() / "whisperInput", ".mp3").empty());
}

TEST(PresentationFiles, AFailedOrUnreadableTranscriptionReportsFailure)
{
    for (const bool scriptFails : {true, false})
    {
        Fixture rig;
        PresentationFile::Narration only = TimedNarration("a", 3.0);
        only.narrationAudioTrack = Memory("ID3");
        rig.Store(Presentation("Bad", 5, {only}));
        rig.services.transcribe = [&](const std::string&, const std::string& output)
        {
            WriteJson(output, "[1, 2");
            return !scriptFails;
        };
        VeTest::LogCapture log;
        rig.manager->GenerateSubtitles("presentation/Bad.vep");
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
        EXPECT_EQ(rig.services.hudTexts.back().first,
                  "We failed to generate subtitles.\nPlease contact us for support");
        EXPECT_TRUE(log.Contains(
            scriptFails ? "Whisper didn't generate subtitles from an mp3"
                        : "We failed to properly process subtitles for the narration"));
    }
}

TEST(PresentationFiles, AnOldPresentationIsTranscribedFromOneWaveOfItsVoice)
{
    Fixture rig;
    // 12 s and 30 s of the narrator's voice, one 1,354-sample frame at 12 kHz each record.
    const double frame = 1354.0 / 12000.0;
    std::vector<PresentationFile::Narration> narrations;
    for (const double seconds : {12.0, 30.0})
    {
        std::string stream;
        for (int i = 0; i * frame < seconds; ++i)
            stream += Record(i * frame, NarrationRig::Voice(0, i * frame, 1000));
        PresentationFile::Narration narration = TimedNarration("v", seconds);
        narration.narrationRecording = Memory(stream);
        narrations.push_back(narration);
    }
    rig.Store(Presentation("Old", 3, narrations));
    std::string soxLength;
    rig.services.transcribe = [&](const std::string& input, const std::string&)
    {
        if (FILE* pipe = popen(("sox --i -D '" + input + "'").c_str(), "r"))
        {
            char buffer[64] = {};
            soxLength = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
            pclose(pipe);
        }
        return true;
    };
    rig.manager->GenerateSubtitles("presentation/Old.vep");
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    ASSERT_EQ(rig.services.transcribed.size(), 1u);
    EXPECT_EQ(fs::path(rig.services.transcribed[0]).filename(), "Old.wav");
    EXPECT_NEAR(std::stod(soxLength.empty() ? "0" : soxLength), 42.0, 0.2);
}

TEST(PresentationFiles, TheWriterMakesNewFilesAndNeverReplacesOne)
{
    Fixture rig;
    ASSERT_TRUE(
        PresentationFileWriter::WriteFile("Lesson", "me", "about", 3, {}, {}, {}, {}, {}).IsOk());
    const fs::path path = rig.ProgramData() / "presentation" / "Lesson.vep";
    ASSERT_TRUE(fs::exists(path));
    const PresentationFile read =
        rig.manager->ReadPresentationFile("presentation/Lesson.vep", Qe::Location::ProgramData);
    EXPECT_EQ(read.header.formatVersion, PresentationFileWriter::k_formatVersion);
    EXPECT_EQ(read.header.author, "me");
    EXPECT_EQ(read.header.creationDateString.size(), 20u);

    const std::string before = ReadText(path);
    EXPECT_FALSE(PresentationFileWriter::WriteFile(Presentation("Lesson", 5, {})).IsOk());
    // A title that would leave the folder names a file inside it.
    EXPECT_TRUE(
        PresentationFileWriter::WriteFile("../Lesson", "", "", 0, {}, {}, {}, {}, {}).IsOk());
    EXPECT_TRUE(fs::exists(rig.ProgramData() / "presentation" / "___Lesson.vep"));
    EXPECT_EQ(ReadText(path), before);
}
