// A transcribed sentence (outside input: the speech recogniser's text) matched against the
// voice-command grammar: every command and keyword expression of the grammar, no handler.
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <map>
#include <string>

namespace
{
VoiceCmd::VoiceCommandManager* g_manager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::TempFolder home("voicetexthome");
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    // Kept for the whole run: its lists of sentences are bounded.
    static VoiceCmd::VoiceCommandManager manager(nullptr);
    for (const VoiceCmd::Grammar::Command& command : VoiceCmd::Grammar::Commands())
        manager.RegisterCommand(command.id, command.pattern, command.keywords);
    g_manager = &manager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_manager)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string sentence(reinterpret_cast<const char*>(data), size);
    int32_t id = 0;
    std::map<int32_t, std::string> keywords;
    g_manager->Match(sentence, id, keywords);
    // Entry 0 is the sentence; a match names only its command's keywords.
    if (keywords[0] != sentence)
        std::abort();
    g_manager->Execute(nullptr, id, keywords);
    return 0;
}
