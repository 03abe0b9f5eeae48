#include "foundation/voxels/maskproofing/MaskProofLogger.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// "2024-03-05T14:07:09Z"
bool IsTimeStamp(const std::string& text)
{
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
    {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    }
    return true;
}

class MaskProofLoggerTest : public ::testing::Test
{
protected:
    std::filesystem::path LogPath(const std::string& name) const
    {
        return Qe::FileSystem::GetAbsolutePath(name + ".csv", Qe::Location::Documents);
    }
    // Each line split at its commas.
    std::vector<std::vector<std::string>> ReadLog(const std::string& name) const
    {
        std::ifstream in(LogPath(name));
        std::vector<std::vector<std::string>> rows;
        std::string line;
        while (std::getline(in, line))
        {
            std::vector<std::string> fields;
            std::stringstream stream(line);
            std::string field;
            while (std::getline(stream, field, ','))
                fields.push_back(field);
            rows.push_back(fields);
        }
        return rows;
    }
    std::vector<std::string> Events(const std::vector<std::vector<std::string>>& rows) const
    {
        std::vector<std::string> events;
        for (const auto& row : rows)
        {
            std::string joined;
            for (size_t i = 1; i < row.size(); ++i)
                joined += (i > 1 ? "," : "") + row[i];
            events.push_back(joined);
        }
        return events;
    }

    VeTest::EngineSandbox m_sandbox{{}};
    VeTest::LogCapture m_log;
    MaskProofLogger m_logger;
};

TEST_F(MaskProofLoggerTest, SessionWithEditsWritesEventsAndTotals)
{
    ASSERT_TRUE(m_logger.BeginSession("MaskProofing_cells", 10));
    EXPECT_TRUE(m_logger.IsSessionRunning());
    EXPECT_TRUE(m_logger.LogDelete(5));
    EXPECT_TRUE(m_logger.LogDelete(7));
    EXPECT_TRUE(m_logger.LogMerge(9, 3));
    EXPECT_EQ(m_logger.GetDeleteCount(), 2);
    EXPECT_GE(m_logger.GetSessionSeconds(), 0.0);
    ASSERT_TRUE(m_logger.EndSession(7));
    EXPECT_FALSE(m_logger.IsSessionRunning());
    EXPECT_EQ(m_logger.GetSessionSeconds(), 0.0);
    // The counters outlive the session until the next one begins.
    EXPECT_EQ(m_logger.GetDeleteCount(), 2);

    const auto rows = ReadLog("MaskProofing_cells");
    EXPECT_EQ(Events(rows),
              (std::vector<std::string>{"BEGIN,10", "DELETE,5", "DELETE,7", "MERGE,9,3", "END,7",
                                        "TOTAL MERGE,1", "TOTAL DELETE,2", "TOTAL ADD,0"}));
    for (const auto& row : rows)
        EXPECT_TRUE(IsTimeStamp(row.at(0))) << row.at(0);
    EXPECT_FALSE(m_log.Contains("E: "));
}

TEST_F(MaskProofLoggerTest, EmptySessionWritesFiveLinesAndTheLabelDifference)
{
    ASSERT_TRUE(m_logger.BeginSession("empty", 4));
    ASSERT_TRUE(m_logger.EndSession(9));
    EXPECT_EQ(Events(ReadLog("empty")),
              (std::vector<std::string>{"BEGIN,4", "END,9", "TOTAL MERGE,0", "TOTAL DELETE,0",
                                        "TOTAL ADD,5"}));
}

TEST_F(MaskProofLoggerTest, LabelsAreWrittenAsSixteenBitValues)
{
    ASSERT_TRUE(m_logger.BeginSession("wide", 65535));
    EXPECT_TRUE(m_logger.LogMerge(65535, 0));
    ASSERT_TRUE(m_logger.EndSession(0));
    const auto events = Events(ReadLog("wide"));
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "BEGIN,65535");
    EXPECT_EQ(events[1], "MERGE,65535,0");
    EXPECT_EQ(events[5], "TOTAL ADD,-65534");
}

TEST_F(MaskProofLoggerTest, CallsOutsideTheirStateAreRefusedWithTheirMessage)
{
    struct Case
    {
        std::function<bool(MaskProofLogger&)> call;
        const char* message;
    };
    const Case cases[] = {
        {[](MaskProofLogger& l) { return l.LogDelete(3); },
         "Could not log DELETE; no session is currently running."},
        {[](MaskProofLogger& l) { return l.LogMerge(3, 4); },
         "Could not log MERGE; no session is currently running."},
        {[](MaskProofLogger& l) { return l.EndSession(3); },
         "Could not end MaskProofLogger session; no session is currently running."},
    };
    for (const Case& c : cases)
    {
        m_log.Clear();
        EXPECT_FALSE(c.call(m_logger)) << c.message;
        EXPECT_TRUE(m_log.Contains(std::string("E: ") + c.message)) << m_log.Text();
        EXPECT_TRUE(m_log.Contains("MaskProofLogger.cpp")) << m_log.Text();
    }
    EXPECT_EQ(m_logger.GetDeleteCount(), 0);
    EXPECT_FALSE(m_logger.IsSessionRunning());
}

TEST_F(MaskProofLoggerTest, SecondBeginIsRefusedAndTheFirstSessionGoesOn)
{
    ASSERT_TRUE(m_logger.BeginSession("first", 2));
    EXPECT_FALSE(m_logger.BeginSession("second", 2));
    EXPECT_TRUE(m_log.Contains(
        "Could not begin MaskProofLogger session; another session is already running."));
    EXPECT_FALSE(std::filesystem::exists(LogPath("second")));
    EXPECT_TRUE(m_logger.LogDelete(1));
    ASSERT_TRUE(m_logger.EndSession(1));
    EXPECT_EQ(Events(ReadLog("first")).size(), 6u);
}

TEST_F(MaskProofLoggerTest, BeginningWithAnEarlierNameReplacesItsFile)
{
    ASSERT_TRUE(m_logger.BeginSession("again", 1));
    EXPECT_TRUE(m_logger.LogDelete(1));
    ASSERT_TRUE(m_logger.EndSession(0));
    ASSERT_TRUE(m_logger.BeginSession("again", 3));
    EXPECT_EQ(m_logger.GetDeleteCount(), 0);
    ASSERT_TRUE(m_logger.EndSession(3));
    EXPECT_EQ(Events(ReadLog("again")).front(), "BEGIN,3");
    EXPECT_EQ(Events(ReadLog("again")).size(), 5u);
}

TEST_F(MaskProofLoggerTest, NamesThatLeaveTheDocumentsFolderAreRefused)
{
    for (const std::string name : {"../escape", "a/b", "..", "", "c\\d"})
    {
        m_log.Clear();
        EXPECT_FALSE(m_logger.BeginSession(name, 1)) << name;
        EXPECT_TRUE(m_log.Contains("Could not open log file with name " + name)) << name;
        EXPECT_FALSE(m_logger.IsSessionRunning());
    }
    EXPECT_FALSE(std::filesystem::exists(LogPath("../escape")));
    // The logger stays usable.
    EXPECT_TRUE(m_logger.BeginSession("fine", 1));
    EXPECT_TRUE(m_logger.EndSession(1));
}

TEST_F(MaskProofLoggerTest, DocumentsFolderThatCannotBeMadeLeavesTheLoggerIdle)
{
    // A file where the product folder should be: no user can make it.
    const std::filesystem::path folder = LogPath("x").parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "x";
    EXPECT_FALSE(m_logger.BeginSession("blocked", 1));
    EXPECT_TRUE(m_log.Contains("Could not open log file with name blocked")) << m_log.Text();
    EXPECT_FALSE(m_logger.IsSessionRunning());
    EXPECT_FALSE(m_logger.LogDelete(1));
}
} // namespace
