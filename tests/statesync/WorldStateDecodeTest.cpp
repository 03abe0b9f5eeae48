#include "statesync/WorldStateDecode.h"
#include "WorldStateTestSupport.h"
#include "statesync/WorldStateFields.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace WorldStateTest;
using namespace StateSync;

namespace
{
// A state with something in every kind of place: fields, sections, the image.
void Populate(WorldState& state)
{
    state.Reset();
    state.Set(WorldStateBlock::ProjectTransformation, glm::mat4(3.0f));
    state.Set<int32_t>(WorldStateBlock::TimepointID, 12);
    state.Set<uint8_t>(WorldStateBlock::HardwareType + 4, 2);
    WorldStateFields::SetStringField(state.m_sections, OpenedProjectSection, "brain");
    WorldStateFields::SetLabelListField(state.m_sections, LabelsSection,
                                        {{glm::vec3(1), "Thalamus", 1.5f}});
    WorldStateFields::SetCountingPointsField(state.m_sections, CountingPointsSection,
                                             {{glm::vec3(4, 5, 6), 2, 99}});
    state.m_supplementalImageName = "slide.png";
    state.m_supplementalImage.Write("abc", 3);
}

std::string Summary(const WorldState& state)
{
    std::string opened;
    Labels labels;
    WorldStateFields::GetStringField(state.m_sections, OpenedProjectSection, opened);
    WorldStateFields::GetLabelListField(state.m_sections, LabelsSection, labels);
    return opened + "|" + std::to_string(state.Get<int32_t>(WorldStateBlock::TimepointID)) + "|" +
           std::to_string(state.Get<glm::mat4>(WorldStateBlock::ProjectTransformation)[1][1]) +
           "|" + (labels.empty() ? "" : labels[0].text) + "|" + state.m_supplementalImageName +
           "|" + std::to_string(state.m_supplementalImage.GetSize());
}
} // namespace

TEST(WorldStateDecode, RefusesDamagedRecordsAndKeepsTheState)
{
    WorldState source;
    Populate(source);
    const Bytes record = Record(source);
    const size_t sectionsAt =
        record.size() - (8 + 31 * 8 + 8 + source.m_sections.GetStreamSize()) - (4 + 9 + 8 + 3);

    auto with = [&](size_t at, Bytes bytes)
    {
        Bytes damaged = record;
        std::copy(bytes.begin(), bytes.end(), damaged.begin() + long(at));
        return damaged;
    };
    const uint64_t labelsAt = source.m_sections.GetOffsets()[LabelsSection];
    const size_t streamAt = sectionsAt + 8 + 31 * 8 + 8;
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated in the fields", Bytes(record.begin(), record.begin() + 100)},
        {"truncated in the sections", Bytes(record.begin(), record.begin() + long(streamAt + 10))},
        {"truncated in the image", Bytes(record.end() - 2, record.end())},
        {"more sections than known", with(sectionsAt, Writer().Put<uint64_t>(32).bytes)},
        {"offset past the bytes",
         with(sectionsAt + 8 + 30 * 8, Writer().Put<uint64_t>(1u << 20).bytes)},
        {"offsets running backwards",
         with(sectionsAt + 8 + 5 * 8, Writer().Put<uint64_t>(2).bytes)},
        {"stream length past the end",
         with(sectionsAt + 8 + 31 * 8, Writer().Put<uint64_t>(1ull << 40).bytes)},
        {"label count past its section",
         with(streamAt + labelsAt, Writer().Put<int32_t>(400000).bytes)},
        {"negative label count", with(streamAt + labelsAt, Writer().Put<int32_t>(-1).bytes)},
        {"image length past the end",
         with(record.size() - 11, Writer().Put<uint64_t>(1ull << 62).bytes)},
    };
    for (const auto& c : cases)
    {
        WorldState target;
        target.Reset();
        target.Set<int32_t>(WorldStateBlock::SkyboxID, 5);
        const Bytes before = FieldBlock(target);
        const Ve::Status status = DecodeWorldStateRecord(c.bytes.data(), c.bytes.size(), target);
        EXPECT_FALSE(status.IsOk()) << c.what;
        EXPECT_FALSE(status.Reason().empty()) << c.what;
        EXPECT_EQ(FieldBlock(target), before) << c.what;
    }

    WorldState target;
    size_t consumed = 0;
    ASSERT_TRUE(DecodeWorldStateRecord(record.data(), record.size(), target, &consumed).IsOk());
    EXPECT_EQ(consumed, record.size());
    EXPECT_EQ(Summary(target), Summary(source));
}

TEST(WorldStateDecode, SectionBuffersAndValuesFromOutside)
{
    WorldState source;
    Populate(source);
    const std::vector<uint8_t> sections = SerialiseSections(source.m_sections);
    SectionedBuffer target;
    ASSERT_TRUE(DecodeSectionedBuffer(sections.data(), sections.size(), target).IsOk());
    std::string opened;
    ASSERT_TRUE(WorldStateFields::GetStringField(target, OpenedProjectSection, opened));
    EXPECT_EQ(opened, "brain");

    std::vector<uint8_t> longer = sections;
    longer.push_back(0);
    EXPECT_FALSE(DecodeSectionedBuffer(longer.data(), longer.size(), target).IsOk());
    EXPECT_FALSE(DecodeSectionedBuffer(sections.data(), sections.size() - 1, target).IsOk());
    EXPECT_TRUE(WorldStateFields::GetStringField(target, OpenedProjectSection, opened));

    const Bytes label = Writer()
                            .Put<int32_t>(1)
                            .Put(1.0f)
                            .Put(2.0f)
                            .Put(3.0f)
                            .Put<int32_t>(2)
                            .Raw({'h', 'i'})
                            .Put(1.0f)
                            .bytes;
    size_t consumed = 0;
    EXPECT_TRUE(CheckSectionEncoding(LabelsSection, label.data(), label.size(), &consumed).IsOk());
    EXPECT_EQ(consumed, label.size());
    EXPECT_FALSE(CheckSectionEncoding(LabelsSection, label.data(), label.size() - 1).IsOk());
    EXPECT_FALSE(CheckSectionEncoding(31, label.data(), label.size()).IsOk());
}

TEST(WorldStateDecode, SnapshotDeltasRebuildTheCurrentState)
{
    WorldState base;
    Populate(base);
    WorldState current;
    base.Clone(current);
    current.Set<int32_t>(WorldStateBlock::TimepointID, 13);
    current.Set(WorldStateBlock::HeadTransform + 64 * 3, glm::mat4(0.5f));
    WorldStateFields::SetStringField(current.m_sections, OpenedProjectSection, "liver");
    WorldStateFields::SetMaskTexelField(current.m_sections, MaskIdTexelPairsSection, {{3, 0xFF}});

    Ve::Result<SnapshotDelta> delta = MakeSnapshotDelta(base, current);
    ASSERT_TRUE(delta.IsOk());
    EXPECT_LT(delta->fields.size(), 200u);
    WorldState patched;
    ASSERT_TRUE(ApplySnapshotDelta(base, delta->fields.data(), delta->fields.size(),
                                   delta->sections.data(), delta->sections.size(), patched)
                    .IsOk());
    EXPECT_EQ(FieldBlock(patched), FieldBlock(current));
    EXPECT_EQ(SerialiseSections(patched.m_sections), SerialiseSections(current.m_sections));

    // The same delta against another base, and damaged patches, are refused.
    WorldState other;
    other.Reset();
    WorldStateFields::SetStringListField(other.m_sections, UserNamesSection,
                                         StringList(32, "someone"));
    const std::vector<uint8_t> junk = {0x0B, 0x05, 0xFF};
    const struct
    {
        const char* what;
        const WorldState* base;
        std::vector<uint8_t> fields, sections;
    } cases[] = {
        {"another base", &other, delta->fields, delta->sections},
        {"fields cut short", &base,
         std::vector<uint8_t>(delta->fields.begin(), delta->fields.end() - 1), delta->sections},
        {"a literal block of the wrong size", &base, {0x0A, 1, 2, 3}, delta->sections},
        {"sections patch invalid", &base, delta->fields, {0x0C}},
        {"sections patch past its base", &base, delta->fields, junk},
        {"empty patches", &base, {}, {}},
    };
    for (const auto& c : cases)
    {
        WorldState target;
        Populate(target);
        const Bytes before = FieldBlock(target);
        const Ve::Status status = ApplySnapshotDelta(*c.base, c.fields.data(), c.fields.size(),
                                                     c.sections.data(), c.sections.size(), target);
        EXPECT_FALSE(status.IsOk()) << c.what;
        EXPECT_EQ(FieldBlock(target), before) << c.what;
        EXPECT_EQ(Summary(target), Summary(base)) << c.what;
    }
}

// A record written here is read by another engine in a child process: this test program
// started again, which finds the record's path in its environment and takes the child's
// part of this same test. The child writes what it read and the record it writes again.
TEST(WorldStateDecode, RecordTravelsToAnotherProcess)
{
    if (const char* path = std::getenv("VE_WORLDSTATE_RECORD"))
    {
        std::ifstream in(path, std::ios::binary);
        const Bytes record{std::istreambuf_iterator<char>(in), {}};
        WorldState state;
        ASSERT_TRUE(DecodeWorldStateRecord(record.data(), record.size(), state).IsOk());
        std::ofstream(std::string(path) + ".summary") << Summary(state);
        const Bytes again = Record(state);
        std::ofstream(std::string(path) + ".again", std::ios::binary)
            .write(reinterpret_cast<const char*>(again.data()), long(again.size()));
        return;
    }
    WorldState state;
    Populate(state);
    VeTest::TempDir folder;
    const std::string path = (folder / "state.rec").string();
    const Bytes record = Record(state);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), long(record.size()));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("VE_WORLDSTATE_RECORD", path.c_str(), 1);
        execl("/proc/self/exe", "child",
              "--gtest_filter=WorldStateDecode.RecordTravelsToAnotherProcess", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream summary(path + ".summary");
    const std::string found{std::istreambuf_iterator<char>(summary), {}};
    EXPECT_EQ(found, Summary(state));
    EXPECT_EQ(found, "brain|12|3.000000|Thalamus|slide.png|3");
    std::ifstream againFile(path + ".again", std::ios::binary);
    const Bytes again{std::istreambuf_iterator<char>(againFile), {}};
    EXPECT_EQ(again, record) << "the child writes the record it read byte for byte";
}
