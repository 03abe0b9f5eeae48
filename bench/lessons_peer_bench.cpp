// Loading a hand-written lesson and moving cards through their two forms. The lesson
// (about 1 MB: modules of every exercise kind) is loaded by LearningModuleLoader beside
// pugixml's bare parse of the same file in the same run, and the ratio is printed. The
// cards (10,000, with settings text and a thumbnail) go through the byte form and through
// JSON; the figures are microseconds per card each way.
#include "BenchFigures.h"
#include "foundation/learningmodules/LearningModuleLoader.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "studio/CardRecord.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kCards = 10000;

std::string LessonText()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (int m = 0; xml.size() < 1000000; ++m)
    {
        xml += "<LearningModule name=\"module " + std::to_string(m) + "\">\n";
        for (int e = 0; e < 10; ++e)
        {
            const std::string n = std::to_string(e);
            xml += "  <PromptExercise prompt=\"Look at the structure " + n +
                   " and describe it\" explanation=\"It is the part that holds the rest\"/>\n";
            xml += "  <MultipleChoiceExercise prompt=\"Which one?\" answer=\"b\" points=\"2\">"
                   "<option value=\"a\"/><option value=\"b\"/><option value=\"c\"/>"
                   "</MultipleChoiceExercise>\n";
            xml += "  <MenuExercise prompt=\"Open it\"><event action=\"open\" argument=\"" + n +
                   "\" checked=\"\" pressed=\"true\" prompt=\"Open\"/></MenuExercise>\n";
            xml += "  <ControllerExercise><button value=\"Grip\" action=\"untouch\"/>"
                   "<button value=\"Trigger\"/></ControllerExercise>\n";
            xml += "  <ToolSelectionExercise><tool value=\"ruler\"/><tool value=\"pen\"/>"
                   "</ToolSelectionExercise>\n";
            xml += "  <LabelDraggingExercise projectName=\"body\"><label value=\"x\" x=\"1\" "
                   "y=\"2\" z=\"3\"/><label value=\"y\" size=\"2\"/></LabelDraggingExercise>\n";
        }
        xml += "</LearningModule>\n";
    }
    return xml;
}

const fs::path& LessonPath()
{
    static const fs::path path = []
    {
        const fs::path p =
            fs::temp_directory_path() / ("lesson-bench-" + std::to_string(getpid()) + ".xml");
        std::ofstream(p, std::ios::binary) << LessonText();
        return p;
    }();
    return path;
}

struct RemoveLesson
{
    ~RemoveLesson()
    {
        std::error_code ignored;
        fs::remove(LessonPath(), ignored);
    }
} g_removeLesson;

void BM_LoadFromXML(benchmark::State& state)
{
    const std::string path = LessonPath().string();
    for (auto _ : state)
    {
        LearningModuleLoader loader(nullptr);
        benchmark::DoNotOptimize(loader.LoadFromXML(path));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(LessonPath())));
}
BENCHMARK(BM_LoadFromXML)->Unit(benchmark::kMillisecond);

void BM_PugixmlBareParse(benchmark::State& state)
{
    const std::string path = LessonPath().string();
    for (auto _ : state)
    {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(path.c_str()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(LessonPath())));
}
BENCHMARK(BM_PugixmlBareParse)->Unit(benchmark::kMillisecond);

// Both in one loop, the ratio of our load to the bare parse.
void BM_LoadBesidePugixml(benchmark::State& state)
{
    const std::string path = LessonPath().string();
    double ours = 0.0;
    double peer = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        {
            LearningModuleLoader loader(nullptr);
            benchmark::DoNotOptimize(loader.LoadFromXML(path));
        }
        ours += Seconds(start);
        start = std::chrono::steady_clock::now();
        {
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_file(path.c_str()));
        }
        peer += Seconds(start);
    }
    state.counters["ratio"] = ours / peer;
    Print("lesson load / pugixml parse", ours / peer, "x");
}
BENCHMARK(BM_LoadBesidePugixml)->Unit(benchmark::kMillisecond)->Iterations(20);

std::vector<CardRecord> Cards()
{
    std::vector<CardRecord> cards(kCards);
    for (int i = 0; i < kCards; ++i)
    {
        CardRecord& card = cards[size_t(i)];
        card.m_user_position = {float(i), 1.5f, -2.0f};
        card.m_scene_scale = glm::vec3(0.5f);
        card.m_title = "2026-12-28 11:" + std::to_string(i % 60);
        card.m_description = "No Description";
        card.m_projectName = "project " + std::to_string(i % 7);
        card.m_shaderSettings = R"({"render":3,"sliders":[0.1,0.2,0.3,0.4],"palette":"gray"})";
        card.m_imageDataThumbnail = std::string(2048, 'Q');
        card.m_currentFrame = i % 5;
        card.m_hasPose = true;
    }
    return cards;
}

// Microseconds per card, for a loop over every card in each iteration.
void PerCard(benchmark::State& state)
{
    state.counters["us_per_card"] =
        benchmark::Counter(double(kCards) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// One stream per card, as the store keeps values and a card file holds one card.
void BM_CardWrite(benchmark::State& state)
{
    const std::vector<CardRecord> cards = Cards();
    for (auto _ : state)
        for (const CardRecord& card : cards)
        {
            Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
            WriteCardRecord(file, card);
            benchmark::DoNotOptimize(file.GetSize());
        }
    PerCard(state);
}
BENCHMARK(BM_CardWrite)->Unit(benchmark::kMillisecond);

void BM_CardRead(benchmark::State& state)
{
    std::vector<std::string> streams;
    for (const CardRecord& card : Cards())
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        WriteCardRecord(file, card);
        streams.emplace_back(file.GetPointerConst(), file.GetSize());
    }
    for (auto _ : state)
        for (const std::string& bytes : streams)
        {
            Qe::FileHandle file(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), "");
            CardRecord back;
            ReadCardRecord(file, back);
            benchmark::DoNotOptimize(back);
        }
    PerCard(state);
}
BENCHMARK(BM_CardRead)->Unit(benchmark::kMillisecond);

void BM_CardToJson(benchmark::State& state)
{
    const std::vector<CardRecord> cards = Cards();
    for (auto _ : state)
        for (const CardRecord& card : cards)
            benchmark::DoNotOptimize(card.ToJson());
    PerCard(state);
}
BENCHMARK(BM_CardToJson)->Unit(benchmark::kMillisecond);

// FromJson writes each document to standard output; that goes to /dev/null meanwhile.
void BM_CardFromJson(benchmark::State& state)
{
    std::vector<Json::Value> documents;
    for (const CardRecord& card : Cards())
        documents.push_back(card.ToJson());
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (auto _ : state)
        for (const Json::Value& document : documents)
        {
            CardRecord back;
            back.FromJson(document);
            benchmark::DoNotOptimize(back);
        }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    PerCard(state);
}
BENCHMARK(BM_CardFromJson)->Unit(benchmark::kMillisecond);
} // namespace
