#include "platform/UrlOpener.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
TEST(UrlOpener, OnlyPlainWebAddressesAreHandedOn)
{
    const struct
    {
        const char* address;
        bool web;
    } cases[] = {{"https://help.example.org/tutorials", true},
                 {"http://help.example.org/a?b=c&d=e", true},
                 {"file:///etc/passwd", false},
                 {"--help", false},
                 {"javascript:alert(1)", false},
                 {"https://help.example.org/a b", false},
                 {"https://help.example.org/\n--new-window", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Platform::IsWebAddress(c.address), c.web) << c.address;
}

// The default opener runs "xdg-open" found on PATH with the address as its one argument;
// a recording script stands in for it.
TEST(UrlOpener, TheDefaultOpenerPassesTheAddressAsOneArgument)
{
    VeTest::TempDir dir;
    const std::filesystem::path record = dir.Path() / "args.txt";
    const std::filesystem::path script = dir.Path() / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    VeTest::ScopedEnv path("PATH", (dir.Path().string() + ":/usr/bin:/bin").c_str());
    // The seam's own default, whatever a test installed before.
    auto previous = Platform::UrlOpeners().Install(nullptr);
    const std::shared_ptr<Platform::UrlOpener> opener = Platform::UrlOpeners().Get();
    Platform::UrlOpeners().Install(previous == opener ? nullptr : previous);

    EXPECT_TRUE(opener->Open("https://help.example.org/a?b=1&c=$(id)"));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1|https://help.example.org/a?b=1&c=$(id)|");

    std::filesystem::remove(record);
    EXPECT_FALSE(opener->Open("file:///etc/passwd"));
    EXPECT_FALSE(std::filesystem::exists(record)) << "a refused address starts nothing";
}
} // namespace
