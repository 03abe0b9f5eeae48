#include "TextTestSupport.h"

#include "qeframework/qetextengine/detail/TextPipeline.h"
#include "support/LogCapture.h"
#include "support/ScopedLocale.h"

#include <sstream>

using VeTest::TextFixture;

namespace
{
std::vector<std::string> Lines(const std::string& wrapped)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = wrapped.find("<n>", start)) != std::string::npos; start = at + 3)
        lines.push_back(wrapped.substr(start, at - start));
    lines.push_back(wrapped.substr(start));
    return lines;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The markup the wrap does not measure: "<", then up to a "-" or ">", then any ">".
std::string Strip(const std::string& text)
{
    std::string out;
    bool inTag = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (!inTag && c == '<')
            inTag = true;
        else if (inTag && c == '-')
        {
            inTag = false;
            out.push_back(c);
        }
        else if (inTag && c == '>')
        {
            while (i + 1 < text.size() && text[i + 1] == '>')
                ++i;
            inTag = false;
        }
        else if (!inTag)
            out.push_back(c);
    }
    return out;
}
} // namespace

class WordWrap : public TextFixture
{
protected:
    int32_t Width(const std::string& text)
    {
        return Engine().MeasureText(Strip(text), Regular()).x;
    }
    int32_t Regular() { return Style("Regular"); }
    std::string Wrap(const std::string& text, int32_t width)
    {
        return Engine().GetWordWrappedString(text, width, Regular());
    }
};

TEST_F(WordWrap, TheSmallCases)
{
    EXPECT_EQ(Wrap("", 100), "");
    EXPECT_EQ(Wrap("   \n ", 100), "");
    EXPECT_EQ(Wrap("aaa bbb", Width("aaa") + 1), "aaa<n>bbb ");
    EXPECT_EQ(Wrap("aaa  bbb\nccc", 1000), "aaa bbb ccc ");
    EXPECT_EQ(Wrap("xx yy xx", Width("xx") + 2), "xx<n>yy<n>xx ");
    EXPECT_EQ(Wrap("a\rb c", 1000), "a\rb <n>\n<n>c ");
    // Markup is not measured but stays in the lines.
    const std::string marked = "<b>bold</b> <c#FF0000FF>red</c> rest";
    EXPECT_EQ(Wrap(marked, Width("bold red") + 1), "<b>bold</b> <c#FF0000FF>red</c><n>rest ");
}

TEST_F(WordWrap, AWordWiderThanTheLimitIsHyphenated)
{
    const std::string word = "Pneumonoultramicroscopic";
    const int32_t limit = 60;
    const auto lines = Lines(Wrap(word, limit));
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        ASSERT_EQ(lines[i].back(), '-') << lines[i];
        EXPECT_LE(Width(lines[i]), limit) << lines[i];
        EXPECT_GT(Width(lines[i].substr(0, lines[i].size() - 1) +
                        word[joined.size() + lines[i].size() - 1] + "-"),
                  limit);
        joined += lines[i].substr(0, lines[i].size() - 1);
    }
    EXPECT_EQ(lines.back().back(), ' ');
    joined += lines.back().substr(0, lines.back().size() - 1);
    EXPECT_EQ(joined, word);
}

TEST_F(WordWrap, AccentedWordsAreCutBetweenCharacters)
{
    // In a UTF-8 locale the measure reads UTF-8; the cut never splits a character.
    VeTest::ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    const std::string word = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const auto lines = Lines(Wrap(word, 40));
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines)
    {
        auto layout = Engine().GetPipeline()->Layout(line, glm::ivec4(255), Regular(), false);
        EXPECT_TRUE(layout.IsOk()) << line;
    }
}

TEST_F(WordWrap, TooNarrowForOneCharacterAndAHyphenGivesNothing)
{
    VeTest::LogCapture log;
    EXPECT_EQ(Wrap("word", 3), "");
    EXPECT_TRUE(log.Contains("maxWidth must accomodate at least 2 characters."));
}

TEST_F(WordWrap, AParagraphAtSeveralWidths)
{
    const std::string paragraph =
        "Light-sheet stacks of a whole mouse brain reach terabytes; the viewer streams only "
        "the blocks the view needs, nearest first, and drops the least recently used.";
    const auto words = Words(paragraph);
    struct Case
    {
        int32_t width;
        size_t minLines;
        size_t maxLines;
    };
    const Case cases[] = {{120, 8, 20}, {200, 5, 10}, {400, 2, 5}, {4000, 1, 1}};
    size_t previousLines = 1000;
    for (const Case& c : cases)
    {
        const auto lines = Lines(Wrap(paragraph, c.width));
        EXPECT_GE(lines.size(), c.minLines) << c.width;
        EXPECT_LE(lines.size(), c.maxLines) << c.width;
        EXPECT_LE(lines.size(), previousLines);
        previousLines = lines.size();
        std::vector<std::string> rejoined;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // Every line but the last fits; the last keeps its trailing blank.
            std::string line = lines[i];
            if (i + 1 == lines.size())
            {
                ASSERT_EQ(line.back(), ' ');
                line.pop_back();
            }
            EXPECT_LE(Width(line), c.width) << c.width << ": " << line;
            if (i + 1 < lines.size())
            {
                const std::string next = Words(lines[i + 1]).front();
                EXPECT_GT(Width(line + " " + next), c.width) << "line " << i << " could take more";
            }
            for (const auto& w : Words(line))
                rejoined.push_back(w);
        }
        EXPECT_EQ(rejoined, words) << c.width;
    }
}
