#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <set>
#include <utility>

namespace VoiceCmd::Grammar
{
namespace
{
// A spoken form and the text the grammar reads for it.
using Words = std::pair<std::string, std::string>;

// The words that switch a feature (keyword 1); "turn on" and "turn off" carry the word
// the keyword finds.
const std::vector<std::string> kSwitchWords = {"show",    "hide",    "toggle",  "enable",
                                               "disable", "turn on", "turn off"};
// Those of the render modes (keyword 2 lacks show and hide).
const std::vector<std::string> kModeSwitchWords = {"toggle",  "enable",   "disable",
                                                   "turn on", "turn off", "use"};

// Numbers as spoken and as digits: values of the set commands, steps in percent and
// channel numbers.
const std::vector<Words> kValues = {
    {"zero", "0"},        {"zero point five", "0.5"}, {"one point five", "1.5"}, {"two", "2"},
    {"forty five", "45"}, {"one hundred", "100"},     {"two hundred", "200"}};
const std::vector<Words> kPercents = {
    {"five", "5"}, {"ten", "10"}, {"twenty", "20"}, {"fifty", "50"}};
const std::vector<Words> kChannels = {{"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}};

class PhraseList
{
public:
    void Add(const std::string& spoken, const std::string& text, int32_t command)
    {
        if (m_spoken.insert(spoken).second)
            m_phrases.push_back(Phrase{spoken, text, command});
    }
    void Add(const std::string& words, int32_t command) { Add(words, words, command); }
    // Every switch word before the feature.
    void AddSwitched(const std::vector<std::string>& switches, const std::string& feature,
                     int32_t command)
    {
        for (const std::string& s : switches)
            Add(s + " " + feature, command);
    }
    std::vector<Phrase> Take() { return std::move(m_phrases); }

private:
    std::set<std::string> m_spoken;
    std::vector<Phrase> m_phrases;
};

// "", " of channel N" for every channel: the scope of a window, threshold or display command.
std::vector<Words> ChannelScopes()
{
    std::vector<Words> scopes = {{"", ""}};
    for (const Words& c : kChannels)
        scopes.push_back({" of channel " + c.first, " of channel " + c.second});
    return scopes;
}

void AddProjectFeatures(PhraseList& list)
{
    list.AddSwitched(kSwitchWords, "key frames", 9);
    list.AddSwitched(kSwitchWords, "counting points", 10);
    list.AddSwitched(kSwitchWords, "the traces", 12);
    list.AddSwitched(kSwitchWords, "the surfaces", 14);
    list.AddSwitched(kSwitchWords, "the meshes", 14);
    list.AddSwitched(kSwitchWords, "the tracks", 15);
    list.AddSwitched(kSwitchWords, "tracking points", 15);
    for (const char* verb : {"reset", "remove", "delete"})
        list.Add(std::string(verb) + " the cut planes", 17);
    list.Add("close the project", 18);
    list.Add("exit the project", 18);
}

void AddSettings(PhraseList& list)
{
    for (const char* feature :
         {"the subtitles", "the labels", "the bounding box", "the citations", "shiny surfaces",
          "render inside of surfaces", "segmentation outside of cuts", "molecule interaction",
          "connected component molecule colors", "shading on textured surfaces", "distance fade",
          "tools in captures", "menus in captures", "demo mode"})
        list.AddSwitched(kSwitchWords, feature, 0);
    list.AddSwitched(kSwitchWords, "trace cuts", 11);
    list.AddSwitched(kSwitchWords, "connected component tracing colors", 11);
    list.AddSwitched(kSwitchWords, "mesh cuts", 13);
    list.Add("reset the room", 20);
    list.AddSwitched(kSwitchWords, "the room", 21);
    list.AddSwitched(kSwitchWords, "voxel interpolation", 22);
    for (const std::string& s : kSwitchWords)
        list.Add(s + " the three d scale bar", s + " the 3d scale bar", 23);
    list.Add("show all commands", 24);
    list.Add("what can i say", 24);
    list.Add("confetti", 25);
    list.Add("celebrate", 25);
    list.AddSwitched(kSwitchWords, "the podium", 26);
    list.AddSwitched(kSwitchWords, "color blind mode", 27);
}

// Setting a slider (named with its article, "the brightness") to a value, and moving it up or
// down, by itself or by a percentage, in one channel scope.
void AddSliderPhrases(PhraseList& list, const std::string& name, const Words& scope,
                      int setPriority, int stepPriority)
{
    for (const Words& v : kValues)
        list.Add("set " + name + scope.first + " to " + v.first,
                 "set " + name + scope.second + " to " + v.second, setPriority);
    for (const char* direction : {"increase", "decrease"})
    {
        const std::string head = std::string(direction) + " " + name;
        list.Add(head + scope.first, head + scope.second, stepPriority);
        for (const Words& p : kPercents)
            list.Add(head + scope.first + " by " + p.first + " percent",
                     head + scope.second + " by " + p.second + " percent", stepPriority);
    }
}

void AddVisualization(PhraseList& list)
{
    for (const char* mode :
         {"absorption", "maximum projection", "surface", "gradient map", "value map", "depth map"})
        list.AddSwitched(kModeSwitchWords, mode, 19);
    list.Add("use average", 19);
    list.Add("enable average", 19);
    for (const char* feature :
         {"masked voxels", "unmasked voxels", "mask colors", "threshold masks"})
        list.AddSwitched(kSwitchWords, feature, 1);
    list.AddSwitched(kSwitchWords, "the masks", 2);
    list.AddSwitched(kSwitchWords, "mask data", 2);
    for (const std::string& s : kSwitchWords)
        for (const Words& c : kChannels)
            list.Add(s + " channel " + c.first, s + " channel " + c.second, 8);
    for (const char* prefix : {"auto ", "automatic "})
        for (const char* slider : {"window", "threshold"})
            list.Add(std::string(prefix) + slider, 3);

    const std::vector<Words> scopes = ChannelScopes();
    for (const char* slider : {"threshold", "window"})
        for (const char* bound : {"lower", "upper"})
        {
            const std::string name = std::string("the ") + bound + " " + slider;
            for (const Words& scope : scopes)
                AddSliderPhrases(list, name, scope, 5, 7);
        }
    for (const char* slider : {"brightness", "contrast", "performance", "opacity"})
    {
        // Opacity has no channels: with one the command does nothing.
        const bool perChannel = std::string(slider) != "opacity";
        for (const Words& scope : scopes)
        {
            if (!perChannel && !scope.first.empty())
                continue;
            AddSliderPhrases(list, std::string("the ") + slider, scope, 4, 6);
        }
    }
}
} // namespace

const std::vector<Phrase>& Phrases()
{
    static const std::vector<Phrase> phrases = []
    {
        PhraseList list;
        AddProjectFeatures(list);
        AddSettings(list);
        AddVisualization(list);
        return list.Take();
    }();
    return phrases;
}
} // namespace VoiceCmd::Grammar
