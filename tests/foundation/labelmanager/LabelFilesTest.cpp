#include "LabelTestSupport.h"

#include "support/LogCapture.h"

#include <algorithm>
#include <fstream>

using LabelTest::LabelFixture;

namespace
{
class LabelFiles : public LabelFixture
{
protected:
    std::filesystem::path Write(const std::string& content)
    {
        const std::filesystem::path path = m_folder.Path() / "labels.csv";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::vector<std::string> StoredTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& [key, text] : m_db.GetDirectoryValues<std::string>("default::labels::"))
            texts.push_back(text);
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};
} // namespace

TEST_F(LabelFiles, TextsAreSplitAtCommasAndLineBreaksAndStoredOnce)
{
    const auto path = Write("a, b,,c\r\n\r\nb\n");
    ASSERT_TRUE(m_labels->IngestCSV(path));
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"a", "b", "c"}));
    for (const std::string& key : Keys("labels::"))
        EXPECT_EQ(key.size(), std::string("labels::2021-03-04T05:06:07Z").size() + 1) << key;
    // The lists follow at the next load.
    EXPECT_TRUE(m_labels->GetAvailableLabels().empty());
    m_labels->LoadLabelsFromDB();
    EXPECT_EQ(m_labels->GetAvailableLabelsSize(), 3);

    const uint64_t changes = m_db.GetChangeCount();
    ASSERT_TRUE(m_labels->IngestCSV(path));
    EXPECT_EQ(m_db.GetChangeCount(), changes);
}

TEST_F(LabelFiles, OddFieldsAreKeptAsTheyStandOrLeftOutWithAReason)
{
    const std::string longText(10000, 'n');
    const auto path = Write("\"quoted\",  ,it's;semi\tcolon , caf\xC3\xA9,bad\xC3\x28,\xFFx\n" +
                            longText + ",last");
    VeTest::LogCapture log;
    ASSERT_TRUE(m_labels->IngestCSV(path));
    // No quoting: the quotes are part of the text. A field of spaces is an empty text.
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"", "\"quoted\"", "caf\xC3\xA9",
                                                       "it's;semi\tcolon", "last", longText}));
    EXPECT_TRUE(log.Contains("Label 5 of")) << log.Text();
    EXPECT_TRUE(log.Contains("Label 6 of")) << log.Text();
    for (const std::string& key : Keys("labels::"))
        EXPECT_LT(key.size(), 1023u);

    // Every text can be placed and comes back whole.
    m_labels->LoadLabelsFromDB();
    for (int i = 0; i < m_labels->GetAvailableLabelsSize(); ++i)
    {
        m_labels->SetCurrentLabelIndex(i);
        m_labels->PlaceLabel({float(i), 0.0f, 0.0f}, 1.0f);
    }
    auto texts = [](const std::vector<LabelTest::Placed>& placed)
    {
        std::vector<std::string> out;
        for (const auto& label : placed)
            out.push_back(label.text);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(texts(Reopened()->GetPlacedLabels()), StoredTexts());
}

TEST_F(LabelFiles, AMissingFileChangesNothing)
{
    VeTest::LogCapture log;
    const uint64_t changes = m_db.GetChangeCount();
    EXPECT_FALSE(LabelManager::ImportLabelsCSV(m_db, m_folder.Path() / "absent.csv"));
    EXPECT_EQ(m_db.GetChangeCount(), changes);
    EXPECT_FALSE(LabelManager::ImportLabelsCSV(m_db, Write("")));
    EXPECT_TRUE(LabelManager::ImportLabelsCSV(m_db, Write("x,y")));
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(LabelFiles, AFileOfNoLabelIsNoImport)
{
    for (const char* empty : {"", "\r\n\n", ",,,\n,\r\n"})
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(m_labels->IngestCSV(Write(empty))) << empty;
        EXPECT_TRUE(log.Contains("holds no label")) << log.Text();
        EXPECT_TRUE(StoredTexts().empty());
    }
}
