#include "qeframework/qeassert/VeAssert.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>
#include <thread>

using VeTest::LogCapture;
using VeTest::MessageBoxScript;

namespace
{
int g_evaluations = 0;
bool CountedFalse()
{
    ++g_evaluations;
    return false;
}

// One call site, reused by the tests that need its ignore flag.
bool AssertAtOneSite(int value)
{
    VEASSERT(value > 0 && CountedFalse(), "value was %d", value);
    return true;
}
} // namespace

TEST(VeAssert, LogsExpressionLocationAndMessageThenAsks)
{
    LogCapture log;
    MessageBoxScript boxes(Platform::IDCANCEL);
    testing::internal::CaptureStdout();
    const int line = __LINE__ + 1;
    VEASSERT(1 + 1 == 3, "arithmetic is %s", "broken");
    const std::string out = testing::internal::GetCapturedStdout();

    // Relative to the source tree, whatever relative form the compiler cache gave.
    const std::string file = "tests/qeframework/qeassert/VeAssertTest.cpp";
    const std::string location = "File:" + file + "\nline:" + std::to_string(line) + "\n";
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], "W: ");
    EXPECT_EQ(calls[1], file + "(" + std::to_string(line) + "): 1 + 1 == 3");
    EXPECT_EQ(calls[3], location);
    EXPECT_EQ(calls[5], "arithmetic is broken");
    EXPECT_EQ(calls[7], location);

    ASSERT_EQ(boxes.Count(), 1u);
    const auto box = boxes.Shown()[0];
    EXPECT_EQ(box.caption, "VEASSERT failed at: " + file + "(" + std::to_string(line) + ")");
    EXPECT_EQ(box.text, "arithmetic is broken\n1 + 1 == 3 - is false\n");
    EXPECT_EQ(box.buttonCaptions, (std::vector<std::string>{"Debug", "Ignore", "Continue"}));
    EXPECT_EQ(box.type & 0xF, unsigned(Platform::MB_YESNOCANCEL));
    EXPECT_NE(out.find(box.caption + "\n" + box.text), std::string::npos);
}

TEST(VeAssert, PassingExpressionDoesNothing)
{
    LogCapture log;
    MessageBoxScript boxes;
    VEASSERT(2 > 1, "never shown");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(log.Calls().empty());
}

TEST(VeAssert, IgnoreSilencesTheCallSiteForGoodAndSkipsTheExpression)
{
    MessageBoxScript boxes(Platform::IDNO);
    testing::internal::CaptureStdout();
    g_evaluations = 0;
    AssertAtOneSite(1);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(g_evaluations, 1);
    AssertAtOneSite(5);
    AssertAtOneSite(-3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(g_evaluations, 1) << "an ignored site must not evaluate its expression";
}

TEST(VeAssert, ContinueReturnsToTheCodeAfterTheMacro)
{
    MessageBoxScript boxes(Platform::IDCANCEL);
    testing::internal::CaptureStdout();
    int reached = 0;
    for (int i = 0; i < 3; ++i)
    {
        VEASSERT(i < 0, "loop %d", i);
        ++reached;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(boxes.AssertCount(), 3u);
}

TEST(VeAssert, DumpLogIsCalledBeforeTheDialog)
{
    static int dumps = 0;
    static size_t boxesAtDump = 99;
    static MessageBoxScript* script = nullptr;
    MessageBoxScript boxes;
    script = &boxes;
    DumpLog = []
    {
        ++dumps;
        boxesAtDump = script->Count();
    };
    testing::internal::CaptureStdout();
    VEASSERT(false, "dump first");
    testing::internal::GetCapturedStdout();
    DumpLog = nullptr;
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(boxesAtDump, 0u);
}

TEST(VeAssert, AssertMessageMapsAnswersAndCutsLongMessages)
{
    MessageBoxScript boxes;
    testing::internal::CaptureStdout();
    const std::pair<int, int> answers[] = {{Platform::IDYES, 0},
                                           {Platform::IDNO, 1},
                                           {Platform::IDCANCEL, 2},
                                           {Platform::IDCLOSED, 0}};
    for (auto [answer, expected] : answers)
    {
        boxes.SetAnswer(answer);
        EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), expected);
    }
    const std::string big(5000, 'a');
    AssertMessage("f.cpp", 3, "x", "%s", big.c_str());
    testing::internal::GetCapturedStdout();
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    EXPECT_EQ(boxes.Shown().back().text, std::string(2047, 'a') + "\nx - is false\n");
#pragma GCC diagnostic pop
}

TEST(MessageDialogs, AskRelabelsButtonsAndMapsTheAnswer)
{
    MessageBoxScript boxes(Platform::IDNO);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Ask({"Save", "Discard"}, "Keep %d changes?", 3), 1);
    auto box = boxes.Shown().back();
    EXPECT_EQ(box.caption, "Question");
    EXPECT_EQ(box.text, "Keep 3 changes?\n");
    EXPECT_EQ(box.type & 0xF, unsigned(Platform::MB_YESNO));
    EXPECT_EQ(box.buttonCaptions, (std::vector<std::string>{"Save", "Discard"}));
    EXPECT_EQ(GetButtonCaptions(), (std::vector<std::string>{"Save", "Discard"}));

    boxes.SetAnswer(Platform::IDCANCEL);
    EXPECT_EQ(Ask({"A", "B", "C"}, "three"), 2);
    EXPECT_EQ(boxes.Shown().back().type & 0xF, unsigned(Platform::MB_YESNOCANCEL));
    boxes.SetAnswer(Platform::IDYES);
    EXPECT_EQ(Ask({"A", "B", "C"}, "three"), 0);
    boxes.SetAnswer(Platform::IDCLOSED);
    EXPECT_EQ(Ask({"A", "B"}, "closed"), -1);
    testing::internal::GetCapturedStdout();
}

TEST(MessageDialogs, AskWithOneOptionAssertsThenShowsAnOkBox)
{
    LogCapture log;
    std::vector<unsigned> types;
    // Answer as a person would: Continue on the assertion, OK on the OK box.
    auto previous = Platform::SetMessageBoxHandler(
        [&](const Platform::MessageBoxRequest& r)
        {
            types.push_back(r.type & 0xF);
            return Platform::DefaultMessageBoxAnswer(r.type);
        });
    testing::internal::CaptureStdout();
    const int result = Ask({"Only"}, "one");
    testing::internal::GetCapturedStdout();
    Platform::SetMessageBoxHandler(previous);
    EXPECT_TRUE(log.Contains("Should be 2 or 3"));
    EXPECT_TRUE(log.Contains("options.size() > 1 && options.size() < 4"));
    EXPECT_EQ(types, (std::vector<unsigned>{Platform::MB_YESNOCANCEL, Platform::MB_OK}));
    EXPECT_EQ(result, -1);
}

TEST(MessageDialogs, ErrorAndNotificationFormatLikePrintf)
{
    MessageBoxScript boxes;
    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    ErrorMessage("missing %s (%d)", "file.tif", 4);
    NotificationMessage("done");
    const std::string out = testing::internal::GetCapturedStdout();
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].text, "missing file.tif (4)\n");
    EXPECT_EQ(shown[1].caption, "Notification");
    EXPECT_EQ(shown[0].type & 0xF0, unsigned(Platform::MB_ICONWARNING));
    EXPECT_EQ(shown[1].type & 0xF0, unsigned(Platform::MB_ICONWARNING));
    EXPECT_EQ(out, "") << "the log holds them";
    EXPECT_EQ(log.Text(), "E: Error: missing file.tif (4)\nW: Notification: done\n");
}

// A host without a message-box handler (a script) reads errors and notifications in the log
// alone: nothing of them reaches the process's own streams.
TEST(MessageDialogs, WithoutHandlerErrorsAndNotificationsAreInTheLogOnly)
{
    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ErrorMessage("missing %s", "file.tif");
    NotificationMessage("The file has too few columns");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.Text(), "E: Error: missing file.tif\nW: Notification: The file has too few "
                          "columns\n");
}

TEST(MessageDialogs, WithoutHandlerBoxesDoNotBlockAndAssertionsContinue)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int reached = 0;
    VEASSERT(false, "no handler installed");
    ++reached;
    EXPECT_EQ(Ask({"a", "b"}, "q"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no handler installed"),
              std::string::npos);
    EXPECT_EQ(reached, 1);
}

TEST(MessageDialogs, ConcurrentBoxesDoNotCorruptTheCaptionList)
{
    MessageBoxScript boxes;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    Ask({"x" + std::to_string(t), "y"}, "q");
                }
            });
#pragma GCC diagnostic pop
    }
    for (auto& th : threads)
    {
        th.join();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes.Count(), 200u);
    EXPECT_EQ(GetButtonCaptions().size(), 2u);
}
