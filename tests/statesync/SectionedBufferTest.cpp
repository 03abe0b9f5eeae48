#include "WorldStateTestSupport.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace WorldStateTest;
using StateSync::SectionedBuffer;
using StateSync::WorldStateFields;

namespace
{
Bytes Serialised(SectionedBuffer& buffer)
{
    Qe::FileHandle file = MemoryStream();
    QeSerialisation::Serialiser s(file, true);
    StateSync::WriteSectionedBuffer(s, buffer);
    return Contents(file);
}

void ReadInto(const Bytes& bytes, SectionedBuffer& buffer)
{
    Qe::FileHandle file = MemoryStream();
    file.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file.Seek(0);
    QeSerialisation::Serialiser s(file, false);
    StateSync::ReadSectionedBuffer(s, buffer);
}

const SectionedBuffer::Offsets kDefaultOffsets = {
    0,   4,   8,   12,  16,  148, 280, 412, 416, 420, 424, 428, 560,  692,  696, 700,
    704, 708, 712, 716, 720, 724, 728, 744, 760, 764, 768, 900, 2504, 2508, 2512};
} // namespace

TEST(SectionedBuffer, DefaultBufferSerialisesAtTheKnownOffsets)
{
    SectionedBuffer buffer;
    EXPECT_EQ(buffer.GetOffsets(), kDefaultOffsets);
    EXPECT_EQ(buffer.GetStreamSize(), 2516u);

    Writer expected;
    expected.Put<uint64_t>(31);
    for (uint64_t offset : kDefaultOffsets)
        expected.Put(offset);
    expected.Put<uint64_t>(2516);
    // Strings and plain lists: a zero count. Per-slot string lists: 32 and 32 zero lengths.
    // Rasters: 16 zero bytes. Drawing points: 32 and 32 zero nodes of 50 bytes.
    Bytes stream;
    for (int i = 0; i < 31; ++i)
    {
        Writer section;
        const StateSync::SectionKind kind = WorldStateFields::KindOf(i);
        if (kind == StateSync::SectionKind::StringList)
            section.Put<int32_t>(32).Raw(Bytes(32 * 4, 0));
        else if (kind == StateSync::SectionKind::DrawingPoints)
            section.Put<int32_t>(32).Raw(Bytes(32 * 50, 0));
        else if (kind == StateSync::SectionKind::Raster)
            section.Raw(Bytes(16, 0));
        else
            section.Put<int32_t>(0);
        ASSERT_EQ(stream.size(), kDefaultOffsets[size_t(i)]) << i;
        stream.insert(stream.end(), section.bytes.begin(), section.bytes.end());
    }
    expected.Raw(stream);
    EXPECT_EQ(Serialised(buffer), expected.bytes);
}

TEST(SectionedBuffer, SettersMoveTheSectionsBehind)
{
    SectionedBuffer buffer;
    ASSERT_TRUE(WorldStateFields::SetStringField(buffer, 0, "ab"));
    for (size_t i = 1; i < 31; ++i)
        EXPECT_EQ(buffer.GetOffsets()[i], kDefaultOffsets[i] + 2) << i;
    EXPECT_EQ(buffer.GetStreamSize(), 2518u);
    StateSync::StringList names(32);
    names[3] = "Ada";
    ASSERT_TRUE(WorldStateFields::SetStringListField(buffer, StateSync::UserNamesSection, names));

    // Shrinking moves them back; the stream keeps its length.
    ASSERT_TRUE(WorldStateFields::SetStringField(buffer, 0, ""));
    EXPECT_EQ(buffer.GetOffsets()[12], kDefaultOffsets[12] + 3);
    EXPECT_EQ(buffer.GetStreamSize(), 2521u);
    StateSync::StringList back;
    ASSERT_TRUE(WorldStateFields::GetStringListField(buffer, StateSync::UserNamesSection, back));
    EXPECT_EQ(back, names);

    // The last section grows the stream and moves nothing.
    const SectionedBuffer::Offsets before = buffer.GetOffsets();
    ASSERT_TRUE(WorldStateFields::SetMaskTexelField(buffer, 30, {{1, 2}, {3, 4}}));
    EXPECT_EQ(buffer.GetOffsets(), before);
    EXPECT_EQ(buffer.GetStreamSize(), before[30] + 16);

    EXPECT_FALSE(WorldStateFields::SetStringField(buffer, 31, "x"));
    EXPECT_FALSE(WorldStateFields::SetStringField(buffer, -1, "x"));
}

TEST(SectionedBuffer, CopyConstructionCopiesAndAssignmentShares)
{
    SectionedBuffer source;
    SectionedBuffer copied(source);
    SectionedBuffer assigned;
    assigned = source;
    // The last section: no offsets move, which the assigned buffer copied once.
    WorldStateFields::SetMaskTexelField(source, 30, {{4, 5}});
    StateSync::MaskTexels value;
    ASSERT_TRUE(WorldStateFields::GetMaskTexelField(copied, 30, value));
    EXPECT_TRUE(value.empty());
    ASSERT_TRUE(WorldStateFields::GetMaskTexelField(assigned, 30, value));
    EXPECT_EQ(value, (StateSync::MaskTexels{{4, 5}}));
}

TEST(SectionedBuffer, OlderRecordsLackTheirLastSections)
{
    SectionedBuffer written;
    StateSync::Labels labels = {{glm::vec3(1, 2, 3), "Hippocampus", 0.5f}};
    WorldStateFields::SetLabelListField(written, StateSync::LabelsSection, labels);
    // A record of 29 sections: count 29, the first 29 offsets, all bytes.
    const Bytes full = Serialised(written);
    Writer older;
    older.Put<uint64_t>(29);
    older.Raw(Bytes(full.begin() + 8, full.begin() + 8 + 29 * 8));
    older.Raw(Bytes(full.begin() + 8 + 31 * 8, full.end()));

    SectionedBuffer read;
    ReadInto(older.bytes, read);
    StateSync::Labels back;
    ASSERT_TRUE(WorldStateFields::GetLabelListField(read, StateSync::LabelsSection, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "Hippocampus");
    std::string selected = "kept";
    EXPECT_FALSE(WorldStateFields::GetStringField(read, 29, selected));
    EXPECT_EQ(selected, "kept");
    StateSync::MaskTexels texels = {{7, 7}};
    EXPECT_FALSE(WorldStateFields::GetMaskTexelField(read, 30, texels));
    EXPECT_EQ(texels.size(), 1u);
}

TEST(SectionedBuffer, NewerRecordsAreRefusedAndTheBufferKept)
{
    SectionedBuffer buffer;
    WorldStateFields::SetStringField(buffer, 0, "kept");
    const Bytes before = Serialised(buffer);
    Writer newer;
    newer.Put<uint64_t>(32).Put<uint64_t>(0).Put<uint64_t>(0);
    VeTest::LogCapture log;
    ReadInto(newer.bytes, buffer);
    EXPECT_TRUE(
        log.Contains("Cannot read this WorldState, which is from a newer version of Veltrin"));
    EXPECT_TRUE(log.Contains("File:sources/statesync/worldstate\nline:677"));
    EXPECT_EQ(Serialised(buffer), before);
}
