#include "WorldStateTestSupport.h"
#include "statesync/WorldStateFields.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

using namespace WorldStateTest;
using StateSync::WorldState;

namespace
{
// The field block as laid out for peers: offset, bytes, record version (0: never in a
// record), written here from the layout tables, not from the engine's enumeration.
struct FieldRow
{
    size_t offset;
    size_t bytes;
    int version;
};

const FieldRow kFields[] = {
    {0, 4, 1},       {4, 64, 1},      {68, 64, 1},     {132, 4, 1},    {136, 160, 1},
    {296, 2048, 1},  {2344, 2048, 1}, {4392, 2048, 1}, {6440, 4, 1},   {6444, 4, 1},
    {6448, 16, 1},   {6464, 4, 1},    {6468, 4, 1},    {6472, 4, 1},   {6476, 16, 1},
    {6492, 4, 1},    {6496, 4, 1},    {6500, 24, 1},   {6524, 4, 1},   {6528, 12, 1},
    {6540, 12, 1},   {6552, 4, 1},    {6556, 64, 2},   {6620, 64, 2},  {6684, 128, 3},
    {6812, 1, 4},    {6813, 4, 4},    {6817, 4, 5},    {6821, 32, 6},  {6853, 512, 7},
    {7365, 1, 8},    {7366, 4, 8},    {7370, 1, 9},    {7371, 32, 9},  {7403, 4, 10},
    {7407, 8, 10},   {7415, 1, 11},   {7416, 2, 11},   {7418, 64, 11}, {7482, 12, 12},
    {7494, 12, 12},  {7506, 4, 13},   {7510, 1, 13},   {7511, 1, 26},  {7512, 64, 14},
    {7576, 16, 14},  {7592, 4, 15},   {7596, 4, 15},   {7600, 1, 15},  {7601, 4, 27},
    {7605, 128, 28}, {7733, 1, 16},   {7734, 4, 16},   {7738, 4, 17},  {7742, 4, 17},
    {7746, 1, 17},   {7747, 1, 17},   {7748, 1, 17},   {7749, 1, 17},  {7750, 65, 18},
    {7815, 1, 19},   {7816, 1, 20},   {7817, 32, 21},  {7849, 1, 22},  {7850, 128, 23},
    {7978, 64, 24},  {8042, 1, 24},   {8043, 64, 25},  {8107, 32, 27}, {8139, 32, 27},
    {8171, 1, 27},   {8172, 32, 28},  {8204, 1, 0},    {8205, 4, 29},  {8209, 1, 30},
};

// The order in which a record lists the fields of a version step.
const std::vector<std::vector<size_t>> kStepOrder = {
    {},           {},
    {6556, 6620}, {6684},
    {6812, 6813}, {6817},
    {6821},       {/* confetti */},
    {7365, 7366}, {7370, 7371},
    {7403, 7407}, {7415, 7416, 7418},
    {7482, 7494}, {7506, 7510},
    {7512, 7576}, {7592, 7596, 7600},
    {7733, 7734}, {7738, 7742, 7746, 7747, 7748, 7749},
    {7750},       {7815},
    {7816},       {7817},
    {7849},       {7850},
    {7978, 8042}, {8043},
    {7511},       {8107, 8139, 7601, 8171},
    {7605, 8172}, {8205},
    {8209},
};

const FieldRow& Row(size_t offset)
{
    for (const FieldRow& row : kFields)
        if (row.offset == offset)
            return row;
    throw std::logic_error("no row");
}

// The record a state of this block writes, built from the tables above.
Bytes ExpectedRecord(const Bytes& block, int version, const Bytes& sections, const Bytes& tail)
{
    Writer w;
    auto field = [&](size_t offset)
    {
        const FieldRow& row = Row(offset);
        w.Raw(Bytes(block.begin() + long(offset), block.begin() + long(offset + row.bytes)));
    };
    for (size_t offset : {0, 132, 4, 68, 136, 296, 2344, 4392})
        field(offset);
    for (size_t offset = 6440; offset <= 6552; offset += 4)
        w.Raw(Bytes(block.begin() + long(offset), block.begin() + long(offset + 4)));
    for (int step = 2; step <= std::min(version, 30); ++step)
    {
        if (step == 7)
            for (size_t slot = 0; slot < 32; ++slot)
                w.Raw(Bytes(block.begin() + long(6853 + 16 * slot),
                            block.begin() + long(6853 + 16 * slot + 9)));
        for (size_t offset : kStepOrder[size_t(step)])
            field(offset);
    }
    return w.Raw(sections).Raw(tail).bytes;
}

// Every byte of the block distinct from its default and from its neighbours.
void Scribble(WorldState& state, int version)
{
    char* block = state.GetFieldData();
    for (size_t i = 0; i < StateSync::WorldStateBlock::k_size; ++i)
        block[i] = char((i * 7 + 3) & 0xFF);
    StateSync::StoreField<int32_t>(block, 6552, version);
}
} // namespace

TEST(WorldState, ResetGivesTheDefaultsAtTheirOffsets)
{
    // Built from the defaults of the layout table.
    Bytes expected(8210, 0);
    auto put = [&](size_t offset, auto value)
    { std::memcpy(expected.data() + offset, &value, sizeof(value)); };
    for (size_t m : {4, 68})
        for (int i = 0; i < 4; ++i)
            put(m + 20 * size_t(i), i == 3 ? 1.2f : 1.0f);
    for (size_t offset :
         {6440, 6444, 6448, 6452, 6456, 6460, 6464, 6468, 6472, 6476, 6480, 6484, 6488, 6492, 7366})
        put(offset, int32_t(-1));
    put(6552, int32_t(31));
    put(6684, uint32_t(0xFFDDDDDD));
    put(7365, uint8_t(1));
    put(7506, 1.0f);
    put(7510, uint8_t(1));
    put(7601, int32_t(60));
    for (int i = 0; i < 4; ++i)
        put(8043 + 20 * size_t(i), 1.0f);
    for (size_t slot = 0; slot < 32; ++slot)
        put(8172 + slot, uint8_t(6));

    WorldState state;
    EXPECT_EQ(state.GetFieldData(), nullptr);
    state.Reset();
    ASSERT_EQ(state.m_fields.GetSize(), 8210u);
    EXPECT_EQ(FieldBlock(state), expected);
    EXPECT_EQ(state.m_audio.GetSize(), 87044u);
    EXPECT_FALSE(state.m_changed);
    EXPECT_EQ(state.Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation)[3][3], 1.2f);
    // The layout tables cover every byte exactly once.
    size_t covered = 0;
    for (const FieldRow& row : kFields)
    {
        EXPECT_EQ(row.offset, covered);
        covered += row.bytes;
    }
    EXPECT_EQ(covered, 8210u);
}

TEST(WorldState, RecordListsEveryFieldInItsVersionsOrder)
{
    for (int version : {1, 2, 7, 17, 27, 30, 31})
    {
        WorldState state;
        state.Reset();
        Scribble(state, version);
        state.m_supplementalImageName = "lung.png";
        state.m_supplementalImage.Write("PNG", 3);
        const Bytes block = FieldBlock(state);
        Writer sections;
        sections.Put<uint64_t>(31);
        for (uint64_t offset : state.m_sections.GetOffsets())
            sections.Put(offset);
        sections.Put<uint64_t>(2516).Raw(Contents(state.m_sections.GetStream()));
        Writer tail;
        if (version >= 31)
            tail.Put<int32_t>(8)
                .Raw(Bytes{'l', 'u', 'n', 'g', '.', 'p', 'n', 'g'})
                .Put<uint64_t>(3)
                .Raw({'P', 'N', 'G'});
        EXPECT_EQ(Record(state), ExpectedRecord(block, version, sections.bytes, tail.bytes))
            << version;

        // Read back: what the record carries comes back, the rest keeps its default.
        const Bytes record = Record(state);
        Qe::FileHandle file = MemoryStream();
        file.Write(reinterpret_cast<const char*>(record.data()), record.size());
        file.Seek(0);
        WorldState back;
        QeSerialisation::Read(file, back);
        EXPECT_EQ(file.Tell(), record.size());
        WorldState fresh;
        fresh.Reset();
        const Bytes defaults = FieldBlock(fresh);
        const Bytes read = FieldBlock(back);
        for (const FieldRow& row : kFields)
            for (size_t i = row.offset; i < row.offset + row.bytes; ++i)
            {
                const bool filler = row.offset == 6853 && (i - 6853) % 16 >= 9;
                const bool carried = row.version != 0 && row.version <= version && !filler;
                ASSERT_EQ(read[i], carried ? block[i] : defaults[i])
                    << "version " << version << " byte " << i;
            }
        EXPECT_EQ(back.m_supplementalImageName, version >= 31 ? "lung.png" : "");
        EXPECT_EQ(back.m_supplementalImage.GetSize(), version >= 31 ? 3u : 0u);
    }
}

TEST(WorldState, EmptyImageOfVersion31IsANameAndAZeroLength)
{
    WorldState state;
    state.Reset();
    const Bytes record = Record(state);
    const Bytes tail(record.end() - 12, record.end());
    EXPECT_EQ(tail, Bytes(12, 0));
    state.Set<int32_t>(StateSync::WorldStateBlock::Version, 30);
    EXPECT_EQ(Record(state).size(), record.size() - 12);
}

TEST(WorldState, CopiesShareTheFieldsButNotTheSections)
{
    WorldState source;
    source.Reset();
    WorldState copy(source);
    copy.Set(StateSync::WorldStateBlock::ProjectTransformation, glm::mat4(2.0f));
    EXPECT_EQ(source.Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation),
              glm::mat4(2.0f));
    StateSync::WorldStateFields::SetStringField(copy.m_sections, StateSync::OpenedProjectSection,
                                                "brain");
    std::string opened = "unchanged";
    EXPECT_TRUE(StateSync::WorldStateFields::GetStringField(source.m_sections, 0, opened));
    EXPECT_EQ(opened, "");

    // A clone shares nothing but the image file; its audio is zero.
    source.m_audio.GetPointer()[5] = 9;
    source.m_supplementalImageName = "x";
    WorldState clone;
    source.Clone(clone);
    clone.Set<int32_t>(StateSync::WorldStateBlock::SkyboxID, 4);
    EXPECT_EQ(source.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID), -1);
    EXPECT_EQ(clone.Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation),
              glm::mat4(2.0f));
    EXPECT_EQ(clone.m_audio.GetPointerConst()[5], 0);
    EXPECT_EQ(clone.m_supplementalImageName, "x");
    EXPECT_EQ(clone.m_supplementalImage.GetFile(), source.m_supplementalImage.GetFile());
}
