// Matching spoken sentences against the voice-command grammar: 1,000 sentences (the
// recogniser's phrases and sentences it would not give) through VoiceCommandManager::Match,
// beside Python's re running the same tables on the same sentences (µs per sentence and the
// ratio; goal: no slower); and the dispatch of a matched command to three listeners that do
// nothing (goal: at most 0.1 ms per command).
#include "PeerResults.h"
#include "qeframework/qeevents/EventManager.h"
#include "sphinxvoicecontroller/VoiceCommandEvent.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kPeer = R"(
import json, re, sys, time
tables = json.load(open(sys.argv[1], encoding="utf-8"))
commands = [(c["id"], re.compile(c["pattern"]), c["keywords"]) for c in tables["commands"]]
keywords = {k["id"]: re.compile(k["pattern"]) for k in tables["keywords"]}
sentences = tables["sentences"]
def match(text):
    for cid, pattern, ids in commands:
        if pattern.search(text):
            found = {0: text}
            for k in ids:
                m = keywords[k].search(text)
                found[k] = m.group(1) if m and m.group(1) is not None else ""
            return cid, found
    return 28, {0: text}
matched = 0
best = 1e9
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    for s in sentences:
        matched += match(s)[0] != 28
    best = min(best, time.perf_counter() - start)
print("re_us_per_sentence: %f" % (best * 1e6 / len(sentences)))
print("re_matched: %d" % (matched // int(sys.argv[2])))
)";

// The sentences: every phrase's text, then sentences outside the grammar, to 1,000.
std::vector<std::string> Sentences()
{
    std::vector<std::string> sentences;
    for (const VoiceCmd::Grammar::Phrase& phrase : VoiceCmd::Grammar::Phrases())
    {
        if (sentences.size() == 1000)
            break;
        sentences.push_back(phrase.text);
    }
    const char* other[] = {"please order a pizza", "what is the weather today", "bathroom lights",
                           "open the pod bay doors", "turn left at the next corner"};
    for (size_t i = 0; sentences.size() < 1000; ++i)
        sentences.push_back(other[i % 5]);
    return sentences;
}

VoiceCmd::VoiceCommandManager& Grammar()
{
    static VoiceCmd::VoiceCommandManager* manager = []
    {
        const fs::path home = fs::temp_directory_path() / "veltrin-voicecommand-bench";
        fs::create_directories(home / "data");
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        auto* m = new VoiceCmd::VoiceCommandManager(nullptr);
        for (const VoiceCmd::Grammar::Command& command : VoiceCmd::Grammar::Commands())
            m->RegisterCommand(command.id, command.pattern, command.keywords);
        return m;
    }();
    return *manager;
}

void BM_MatchSentences(benchmark::State& state)
{
    const std::vector<std::string> sentences = Sentences();
    VoiceCmd::VoiceCommandManager& manager = Grammar();
    int matched = 0;
    double best = 1e9;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        matched = 0;
        for (const std::string& sentence : sentences)
        {
            int32_t id = 0;
            std::map<int32_t, std::string> keywords;
            manager.Match(sentence, id, keywords);
            matched += id != VoiceCmd::Grammar::kNoCommand;
            benchmark::DoNotOptimize(keywords);
        }
        best = std::min(best, std::chrono::duration<double, std::micro>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    }
    // The peer reads the same tables and sentences.
    Json::Value tables(Json::objectValue);
    for (const VoiceCmd::Grammar::Command& command : VoiceCmd::Grammar::Commands())
    {
        Json::Value c(Json::objectValue);
        c["id"] = command.id;
        c["pattern"] = command.pattern;
        c["keywords"] = Json::Value(Json::arrayValue);
        for (int32_t k : command.keywords)
            c["keywords"].append(k);
        tables["commands"].append(c);
    }
    for (const VoiceCmd::Grammar::Keyword& keyword : VoiceCmd::Grammar::Keywords())
    {
        Json::Value k(Json::objectValue);
        k["id"] = keyword.id;
        k["pattern"] = keyword.pattern;
        tables["keywords"].append(k);
    }
    for (const std::string& sentence : sentences)
        tables["sentences"].append(sentence);
    const fs::path folder = fs::temp_directory_path() / "veltrin-voicecommand-bench";
    std::ofstream(folder / "tables.json") << Json::writeString(Json::StreamWriterBuilder(), tables);
    std::ofstream(folder / "peer.py") << kPeer;
    bool ok = false;
    std::map<std::string, double> peer =
        RunPeer("/usr/bin/python3 '" + (folder / "peer.py").string() + "' '" +
                    (folder / "tables.json").string() + "' " + std::to_string(state.iterations()),
                ok);
    if (!ok || peer["re_matched"] != double(matched))
    {
        state.SkipWithError("the peer did not match the same sentences");
        return;
    }
    const double ours = best / double(sentences.size());
    state.counters["ours_us_per_sentence"] = ours;
    state.counters["re_us_per_sentence"] = peer["re_us_per_sentence"];
    state.counters["ratio_ours_to_re"] = ours / peer["re_us_per_sentence"];
    state.counters["matched"] = matched;
}
BENCHMARK(BM_MatchSentences)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Idle : EventReceiver<VoiceCmd::VoiceCommandEvent>
{
    void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override
    {
        benchmark::DoNotOptimize(event.commandId);
    }
};

// A matched command handed to three listeners that do nothing (the handlers' own work aside).
void BM_DispatchCommand(benchmark::State& state)
{
    VoiceCmd::VoiceCommandManager& manager = Grammar();
    Qe::EventManager events;
    Idle handlers[3];
    for (Idle& handler : handlers)
        events.AddListener<VoiceCmd::VoiceCommandEvent>(&handler);
    std::map<int32_t, std::string> keywords;
    int32_t id = 0;
    manager.Match("set the upper threshold of channel 3 to 1000", id, keywords);
    for (auto _ : state)
        manager.Execute(&events, id, keywords);
    for (Idle& handler : handlers)
        events.RemoveListener<VoiceCmd::VoiceCommandEvent>(&handler);
}
BENCHMARK(BM_DispatchCommand)->Unit(benchmark::kMicrosecond);
} // namespace
