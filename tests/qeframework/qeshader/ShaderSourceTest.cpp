#include "qeframework/qeshader/ShaderSource.h"

#include <gtest/gtest.h>

using Qe::ShaderSource::Inject;
using Qe::ShaderSource::ParseDefines;

namespace
{
struct InjectionCase
{
    const char* defines;
    const char* source;
    const char* expected;
    int defineLines;
};

class Injection : public testing::TestWithParam<InjectionCase>
{
};

TEST_P(Injection, PutsDefinesAfterTheVersionLineWithALineDirective)
{
    const InjectionCase& c = GetParam();
    const auto injected = Inject(c.defines, c.source);
    EXPECT_EQ(injected.source, c.expected);
    EXPECT_EQ(injected.defineLines, c.defineLines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Injection,
    testing::Values(
        InjectionCase{"A;B=1", "#version 330 core\nvoid main() {}\n",
                      "#version 330 core\n#define A\n#define B 1\n#line 2\nvoid main() {}\n", 2},
        // No defines: the stored text exactly, no line directive.
        InjectionCase{"", "#version 330 core\nvoid main() {}\n",
                      "#version 330 core\nvoid main() {}\n", 0},
        InjectionCase{"   \t ", "#version 450\nx\n", "#version 450\nx\n", 0},
        // Parsing stops at an entry not followed by ';'.
        InjectionCase{"A B", "#version 330\nx\n", "#version 330\n#define A\n#line 1\nx\n", 1},
        // An entry starting with a digit spoils the whole text.
        InjectionCase{"1A", "#version 330\nx\n", "#version 330\nx\n", 0},
        InjectionCase{"A;1B", "#version 330\nx\n", "#version 330\nx\n", 0},
        // Comments and blank lines before the directive belong to the version part.
        InjectionCase{
            "FOO", "// header\n\n/* block */ #version 450 compatibility\r\nbody\n",
            "// header\n\n/* block */ #version 450 compatibility\r\n#define FOO\n#line 1\nbody\n",
            1},
        // Without a version directive the defines open the source.
        InjectionCase{"X=2", "void main() {}\n", "#define X 2\n#line 1\nvoid main() {}\n", 1},
        // Blanks around '=' and after names are skipped; a digit ends a name.
        InjectionCase{" A = v_1;\tB", "#version 330\n",
                      "#version 330\n#define A v_1\n#define B\n#line 2\n", 2},
        // A blank after a value is not followed by ';': parsing stops there.
        InjectionCase{"A=1 ;B", "#version 330\n", "#version 330\n#define A 1\n#line 1\n", 1},
        InjectionCase{"AB1=2", "#version 330\n", "#version 330\n#define AB\n#line 1\n", 1},
        InjectionCase{"E=", "#version 330\n", "#version 330\n#define E\n#line 1\n", 1}),
    [](const testing::TestParamInfo<InjectionCase>& info)
    { return "Case" + std::to_string(info.index); });

TEST(ShaderDefines, ParseKeepsEntriesInOrderAndRejectsBadStarts)
{
    const auto parsed = ParseDefines("_a=1;b;c=x2");
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ((*parsed)[0], (std::pair<std::string, std::string>("_a", "1")));
    EXPECT_EQ((*parsed)[1], (std::pair<std::string, std::string>("b", "")));
    EXPECT_EQ((*parsed)[2], (std::pair<std::string, std::string>("c", "x2")));
    EXPECT_FALSE(ParseDefines("=1").has_value());
    EXPECT_FALSE(ParseDefines("a;;b").has_value());
    EXPECT_TRUE(ParseDefines("").value().empty());
}
} // namespace
