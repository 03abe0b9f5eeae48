#pragma once
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ReaderTest
{
// A string literal as a template argument.
template <size_t N> struct Literal
{
    constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// A test suite over the fixtures that the writer script `Script` (next to the test)
// makes once for the whole suite with the library `Writer` (named when it fails), for
// tests of `Reader` (opened by path with OpenFile).
template <class Reader, Literal Script, Literal Writer>
class WrittenFixtureSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = std::make_unique<VeTest::PythonFixtures>(std::string(VE_TEST_SOURCE_DIR) +
                                                              "/" + Script.value);
        s_written = s_fixtures->Written();
    }
    static void TearDownTestSuite() { s_fixtures.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_written) << Writer.value << " could not write the fixtures";
    }

    static std::string File(const std::string& name) { return s_fixtures->File(name); }

    // A new reader that has opened the fixture `name`.
    static std::shared_ptr<Reader> Open(const std::string& name)
    {
        auto reader = std::make_shared<Reader>();
        reader->OpenFile(File(name));
        return reader;
    }

private:
    static inline std::unique_ptr<VeTest::PythonFixtures> s_fixtures;
    static inline bool s_written = false;
};
} // namespace ReaderTest
