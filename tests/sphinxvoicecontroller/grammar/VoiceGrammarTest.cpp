// The grammar's tables as their users rely on them: the ids the manager registers, the
// keyword lists that name existing keywords, and the phrases the recogniser is restricted to.
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace VoiceCmd::Grammar;

TEST(VoiceGrammar, KeywordsAndCommandsHaveTheIdsTheManagerRegisters)
{
    std::vector<int32_t> keywordIds;
    for (const Keyword& keyword : Keywords())
        keywordIds.push_back(keyword.id);
    std::vector<int32_t> expected(14);
    for (int32_t i = 0; i < 14; ++i)
        expected[size_t(i)] = i + 1;
    EXPECT_EQ(keywordIds, expected);

    std::vector<int32_t> commandIds;
    for (const Command& command : Commands())
    {
        commandIds.push_back(command.id);
        EXPECT_EQ(CommandById(command.id).pattern, command.pattern);
        for (const int32_t keyword : command.keywords)
            EXPECT_TRUE(keyword >= 1 && keyword <= 14) << command.id << " names " << keyword;
    }
    expected.clear();
    for (int32_t i = 0; i <= 27; ++i)
        if (i != 16)
            expected.push_back(i);
    EXPECT_EQ(commandIds, expected);
    EXPECT_THROW(CommandById(16), std::out_of_range);
    EXPECT_THROW(CommandById(kNoCommand), std::out_of_range);
}

TEST(VoiceGrammar, EveryPhraseIsSpokenOnceInDictionaryWordsAndRunsACommand)
{
    ASSERT_FALSE(Phrases().empty());
    std::set<std::string> spoken;
    for (const Phrase& phrase : Phrases())
    {
        SCOPED_TRACE(phrase.spoken);
        EXPECT_TRUE(spoken.insert(phrase.spoken).second) << "spoken twice";
        EXPECT_FALSE(phrase.text.empty());
        EXPECT_TRUE(std::none_of(phrase.spoken.begin(), phrase.spoken.end(),
                                 [](unsigned char c)
                                 { return std::isupper(c) || std::isdigit(c); }))
            << "not lower-case words";
        EXPECT_NE(phrase.command, kNoCommand);
        EXPECT_NO_THROW(CommandById(phrase.command));
    }
}
