// The recogniser compiled into the library answers exactly the phrases of the
// voice-command grammar, each with the sentence the grammar reads for it.
#include "foundation/voxels/autoannotation/voicetotext/detail/CommandRecognizerSource.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandRecognizer, ItsPhrasesAreTheGrammars)
{
    const std::string recogniser = VoiceToTextDetail::kCommandRecognizerSource;
    const size_t begin = recogniser.find("_PHRASES = {\n");
    const size_t end = recogniser.find("\n}\n", begin);
    ASSERT_NE(end, std::string::npos);
    size_t entries = 0;
    for (size_t at = recogniser.find("\n    \"", begin); at < end;
         at = recogniser.find("\n    \"", at + 1))
        ++entries;
    ASSERT_FALSE(VoiceCmd::Grammar::Phrases().empty());
    EXPECT_EQ(entries, VoiceCmd::Grammar::Phrases().size());
    for (const VoiceCmd::Grammar::Phrase& phrase : VoiceCmd::Grammar::Phrases())
    {
        const size_t at =
            recogniser.find("\n    \"" + phrase.spoken + "\": \"" + phrase.text + "\",\n");
        EXPECT_TRUE(at > begin && at < end) << phrase.spoken;
    }
}
