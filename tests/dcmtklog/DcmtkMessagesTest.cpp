#include "dcmtklog/DcmtkMessages.h"
#include "support/LogCapture.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <gtest/gtest.h>

// What DCMTK's loggers say reaches the engine's log, each line once however often the route
// is asked for, and nothing of it reaches the process's own streams.
TEST(DcmtkMessages, TheLibrarysLinesReachTheLogOnlyOnce)
{
    RouteDcmtkMessages();
    RouteDcmtkMessages();
    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    OFLogger network = OFLog::getLogger("dcmtk.dcmnet");
    OFLogger codec = OFLog::getLogger("dcmtk.dcmjpeg");
    OFLOG_WARN(network, "Association Request Failed: " << 7);
    OFLOG_ERROR(codec, "Premature end of JPEG file");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    const auto calls = log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DCMTK: Association Request Failed: 7"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DCMTK: Premature end of JPEG file"), 1);
    EXPECT_TRUE(log.Contains("W: DCMTK: Premature end")) << log.Text();
}
