// The narrator tool's rules that need no engine: dictated names, the time label.
#include "toolchain/tools/narratortool/NarratorToolLogic.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

TEST(NarratorToolMenu, DictatedNamesLoseTheTenCharactersAndBadTextNamesNothing)
{
    using M = NarratorToolMenuHandler;
    EXPECT_EQ(M::FilterDictation("a\\b/c:d*e?f\"g<h>i|j.k"), "abcdefghijk");
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Heart tour", "Heart tour.ven"},
        {"Heart tour.", "Heart tour.ven"},
        {"../../etc/passwd", "etcpasswd.ven"},
        {"..", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"./.", std::nullopt},
        {"line\nbreak", std::nullopt},
        {std::string("nul\0byte", 8), std::nullopt},
        {"tab\there", std::nullopt},
        {"\xC3\xA9tude", "\xC3\xA9tude.ven"},
        {"\xFF\xFEname", std::nullopt},
        {"cut\xC3", std::nullopt},
        {"\xE0\x80\xAFover", std::nullopt},
        {"\xED\xA0\x80surrogate", std::nullopt},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(M::SceneFileName(text), name) << text;
}

TEST(NarratorToolLogic, TheTimeLabelShowsWholeMinutesAndSeconds)
{
    EXPECT_EQ(NarratorToolLogic::TimeLabel(0.0, 0.0), "<c#aaaaaaff>0:00</c> <b>/ 0:00</b>");
    EXPECT_EQ(NarratorToolLogic::TimeLabel(61.9, 3599.99), "<c#aaaaaaff>1:01</c> <b>/ 59:59</b>");
    EXPECT_EQ(NarratorToolLogic::TimeLabel(-3.0, 1e300), "<c#aaaaaaff>0:00</c> <b>/ 5999:59</b>");
    EXPECT_EQ(NarratorToolLogic::TimeLabel(std::nan(""), 5.0),
              "<c#aaaaaaff>0:00</c> <b>/ 0:05</b>");
    EXPECT_EQ(NarratorToolLogic::TimeLabel(7325.0, 7325.0),
              "<c#aaaaaaff>122:05</c> <b>/ 122:05</b>");
}
