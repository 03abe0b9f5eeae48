#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/TempDir.h"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
Qe::FileHandle NewSerialStream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

std::string StreamBytes(const Qe::FileHandle& file)
{
    return std::string(file.GetPointerConst(), file.GetSize());
}

Qe::FileHandle SerialOver(const std::string& bytes)
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), "");
}

// A file that takes no writes: every write fails.
Qe::FileHandle Full()
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(nullptr, 0), "");
}

// The text of the runtime error call throws ("" when it throws none).
std::string ErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

std::string Text(const char* operation, int line)
{
    return std::string("IO Error. Failed on ") + operation + " in QeSerialisation.h line " +
           std::to_string(line);
}

// A record of this module's user: a type gets its form by an overload of Serialise.
struct Point
{
    int32_t id = 0;
    glm::vec3 position{0.0f};
    std::string label;
};
} // namespace

namespace QeSerialisation
{
void Serialise(Serialiser& s, Point& p)
{
    Serialise(s, p.id);
    Serialise(s, p.position);
    Serialise(s, p.label);
}
} // namespace QeSerialisation

using namespace QeSerialisation;

TEST(QeSerialisation, PrimitivesAreTheirLittleEndianBytes)
{
    Qe::FileHandle f = NewSerialStream();
    WriteByte(f, 'z');
    WriteBool(f, true);
    WriteInt16(f, -2);
    WriteUInt16(f, 0x0102);
    WriteInt(f, -1);
    WriteUInt(f, 0x01020304);
    WriteInt64(f, 1);
    WriteUInt64(f, 0x0807060504030201ull);
    WriteFloat(f, 2.0f);
    WriteDouble(f, 1.0);
    EXPECT_EQ(StreamBytes(f), std::string("z\x01\xFE\xFF\x02\x01\xFF\xFF\xFF\xFF\x04\x03\x02\x01"
                                          "\x01\x00\x00\x00\x00\x00\x00\x00"
                                          "\x01\x02\x03\x04\x05\x06\x07\x08"
                                          "\x00\x00\x00\x40"
                                          "\x00\x00\x00\x00\x00\x00\xF0\x3F",
                                          42));
    f.Seek(0);
    char c;
    bool b;
    int16_t skip;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float fl;
    double db;
    ReadByte(f, c);
    ReadBool(f, b);
    f.ReadInt16(skip);
    ReadUInt16(f, u16);
    ReadInt(f, i32);
    ReadUInt(f, u32);
    ReadInt64(f, i64);
    ReadUInt64(f, u64);
    ReadFloat(f, fl);
    ReadDouble(f, db);
    EXPECT_EQ(c, 'z');
    EXPECT_TRUE(b);
    EXPECT_EQ(u16, 0x0102);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i64, 1);
    EXPECT_EQ(u64, 0x0807060504030201ull);
    EXPECT_EQ(fl, 2.0f);
    EXPECT_EQ(db, 1.0);
}

TEST(QeSerialisation, FailedWritesThrowTheirFixedTexts)
{
    struct Case
    {
        std::function<void(Serialiser&)> call;
        std::string text;
    };
    const Case cases[] = {
        {[](Serialiser& s) { s.WriteByte(uint8_t(1)); }, Text("WriteByte", 54)},
        {[](Serialiser& s) { s.WriteByte(int8_t(1)); }, Text("WriteByte", 62)},
        {[](Serialiser& s) { s.WriteByte('a'); }, Text("WriteByte", 70)},
        {[](Serialiser& s) { s.WriteInt(1); }, Text("WriteInt", 78)},
        {[](Serialiser& s) { s.WriteUInt(1); }, Text("WriteUInt", 86)},
        {[](Serialiser& s) { s.WriteInt16(1); }, Text("WriteInt16", 94)},
        {[](Serialiser& s) { s.WriteUInt16(1); }, Text("WriteUInt16", 102)},
        {[](Serialiser& s) { s.WriteInt64(1); }, Text("WriteInt64", 110)},
        {[](Serialiser& s) { s.WriteUInt64(1); }, Text("WriteUInt64", 118)},
        {[](Serialiser& s) { s.WriteFloat(1); }, Text("WriteFloat", 126)},
        {[](Serialiser& s) { s.WriteDouble(1); }, Text("WriteDouble", 134)},
        {[](Serialiser& s) { s.WriteBool(true); }, Text("WriteBool", 142)},
    };
    for (const Case& c : cases)
    {
        Serialiser s(Full(), true);
        EXPECT_EQ(ErrorOf([&] { c.call(s); }), c.text);
    }
    EXPECT_EQ(ErrorOf([] { Write(Full(), glm::mat4(1.0f)); }), Text("WriteFloat", 126));
    EXPECT_EQ(ErrorOf([] { WriteString(Full(), "x"); }), Text("WriteInt", 78));
    // The string's characters go one WriteByte at a time.
    Qe::FileHandle four(std::make_unique<Qe::MemoryFile>(nullptr, 5), "");
    EXPECT_EQ(ErrorOf([&] { WriteString(four, "ab"); }), Text("WriteByte", 70));
    EXPECT_EQ(four.Tell(), 5u);
}

TEST(QeSerialisation, ShortReadsThrowTheirFixedTexts)
{
    struct Case
    {
        std::function<void(Serialiser&)> call;
        std::string text;
    };
    const Case cases[] = {
        {[](Serialiser& s)
         {
             int8_t v;
             s.ReadByte(v);
         },
         Text("ReadByte", 167)},
        {[](Serialiser& s)
         {
             uint8_t v;
             s.ReadByte(v);
         },
         Text("ReadByte", 175)},
        {[](Serialiser& s)
         {
             char v;
             s.ReadByte(v);
         },
         Text("ReadByte", 183)},
        {[](Serialiser& s)
         {
             int32_t v;
             s.ReadInt(v);
         },
         Text("ReadInt", 191)},
        {[](Serialiser& s)
         {
             uint32_t v;
             s.ReadUInt(v);
         },
         Text("ReadUInt", 199)},
        {[](Serialiser& s)
         {
             uint16_t v;
             s.ReadUInt16(v);
         },
         Text("ReadUInt16", 215)},
        {[](Serialiser& s)
         {
             int64_t v;
             s.ReadInt64(v);
         },
         Text("ReadInt64", 223)},
        {[](Serialiser& s)
         {
             uint64_t v;
             s.ReadUInt64(v);
         },
         Text("ReadUInt64", 231)},
        {[](Serialiser& s)
         {
             float v;
             s.ReadFloat(v);
         },
         Text("ReadFloat", 239)},
        {[](Serialiser& s)
         {
             double v;
             s.ReadDouble(v);
         },
         Text("ReadDouble", 247)},
        {[](Serialiser& s)
         {
             bool v;
             s.ReadBool(v);
         },
         Text("ReadBool", 255)},
        {[](Serialiser& s)
         {
             std::string v;
             s.Read(v);
         },
         Text("ReadInt", 152)},
        {[](Serialiser& s)
         {
             std::string v;
             ReadString(s, v);
         },
         Text("ReadInt", 191)},
    };
    for (const Case& c : cases)
    {
        Serialiser s(SerialOver(""), false);
        EXPECT_EQ(ErrorOf([&] { c.call(s); }), c.text);
    }
    // Three bytes cannot hold an int32.
    int32_t v = 5;
    EXPECT_EQ(ErrorOf([&] { ReadInt(SerialOver("abc"), v); }), Text("ReadInt", 191));
    std::string s;
    EXPECT_EQ(ErrorOf([&] { Read(SerialOver("abc"), s); }), Text("ReadInt", 152));
    // A string whose bytes are cut short.
    const std::string cut("\x05\x00\x00\x00"
                          "abc",
                          7);
    EXPECT_EQ(ErrorOf([&] { Read(SerialOver(cut), s); }), Text("Read", 159));
    EXPECT_EQ(ErrorOf([&] { s = ReadString(SerialOver(cut)); }), Text("ReadByte", 183));
    // A length claiming far more than the stream holds fails the same way.
    const std::string claim("\xFF\xFF\xFF\x7F"
                            "abc",
                            7);
    EXPECT_EQ(ErrorOf([&] { Read(SerialOver(claim), s); }), Text("Read", 159));
    EXPECT_EQ(ErrorOf([&] { s = ReadString(SerialOver(claim)); }), Text("ReadByte", 183));
}

TEST(QeSerialisation, Strings)
{
    Qe::FileHandle f = NewSerialStream();
    Write(f, std::string());
    EXPECT_EQ(StreamBytes(f), std::string(4, '\0'));

    const std::string long300(300, 'k');
    Qe::FileHandle g = NewSerialStream();
    WriteString(g, long300);
    ASSERT_EQ(g.GetSize(), 304u);
    EXPECT_EQ(StreamBytes(g).substr(0, 4), std::string("\x2C\x01\x00\x00", 4));

    g.Seek(0);
    std::string back = "previous content";
    Read(g, back);
    EXPECT_EQ(back, long300);
    g.Seek(0);
    EXPECT_EQ(ReadString(g), long300);

    f.Seek(0);
    back = "x";
    Read(f, back);
    EXPECT_EQ(back, "");

    // StreamBytes are kept as they are, zeros included.
    const std::string binary("a\0\xFF", 3);
    Qe::FileHandle h = NewSerialStream();
    Write(h, binary);
    h.Seek(0);
    Read(h, back);
    EXPECT_EQ(back, binary);

    // A negative length is refused by the string itself.
    EXPECT_THROW(Read(SerialOver(std::string("\xFF\xFF\xFF\xFF", 4)), back), std::length_error);
}

TEST(QeSerialisation, GlmValues)
{
    glm::mat4 m;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            m[c][r] = static_cast<float>(c * 4 + r + 1);
        }
    }
    Qe::FileHandle f = NewSerialStream();
    Write(f, m);
    ASSERT_EQ(f.GetSize(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        float v;
        std::memcpy(&v, f.GetPointerConst() + 4 * i, 4);
        EXPECT_EQ(v, static_cast<float>(i + 1));
    }
    Write(f, glm::vec2(1, 2));
    Write(f, glm::vec3(3, 4, 5));
    Write(f, glm::vec4(6, 7, 8, 9));
    WriteIVec2(f, glm::ivec2(-1, 2));
    WriteIVec4(f, glm::ivec4(3, -4, 5, -6));
    EXPECT_EQ(f.GetSize(), 64u + 8 + 12 + 16 + 8 + 16);

    f.Seek(0);
    glm::mat4 m2;
    glm::vec2 a;
    glm::vec3 b;
    glm::vec4 c;
    glm::ivec2 d;
    glm::ivec4 e;
    Read(f, m2);
    Read(f, a);
    Read(f, b);
    Read(f, c);
    ReadIVec2(f, d);
    ReadIVec4(f, e);
    EXPECT_EQ(m2, m);
    EXPECT_EQ(a, glm::vec2(1, 2));
    EXPECT_EQ(b, glm::vec3(3, 4, 5));
    EXPECT_EQ(c, glm::vec4(6, 7, 8, 9));
    EXPECT_EQ(d, glm::ivec2(-1, 2));
    EXPECT_EQ(e, glm::ivec4(3, -4, 5, -6));
}

TEST(QeSerialisation, ListsArraysPairsAndMaps)
{
    Qe::FileHandle f = NewSerialStream();
    const std::vector<std::pair<float, glm::vec3>> colours = {{0.5f, {1, 0, 0}}, {1.0f, {0, 1, 0}}};
    Write(f, colours);
    EXPECT_EQ(f.GetSize(), 4u + 2 * 16);
    const std::array<int32_t, 3> fixed = {7, 8, 9};
    Write(f, fixed);
    const std::map<int32_t, std::string> names = {{3, "c"}, {1, "a"}};
    Write(f, names);
    WriteStringVector(f, {"x", "yz"});

    f.Seek(0);
    std::vector<std::pair<float, glm::vec3>> colours2;
    std::array<int32_t, 3> fixed2{};
    std::map<int32_t, std::string> names2;
    std::vector<std::string> strings = {"old", "old", "old"};
    Read(f, colours2);
    Read(f, fixed2);
    Read(f, names2);
    ReadStringVector(f, strings);
    EXPECT_EQ(colours2, colours);
    EXPECT_EQ(fixed2, fixed);
    EXPECT_EQ(names2, names);
    EXPECT_EQ(strings, (std::vector<std::string>{"x", "yz"}));

    // Map entries come in key order.
    const std::string stored = StreamBytes(f);
    const size_t mapStart = 4 + 2 * 16 + 12;
    int32_t firstKey;
    std::memcpy(&firstKey, stored.data() + mapStart + 4, 4);
    EXPECT_EQ(firstKey, 1);
}

TEST(QeSerialisation, ReadingListsResizesAndMapsMerge)
{
    Qe::FileHandle f = NewSerialStream();
    Write(f, std::vector<int32_t>{10, 20});
    Write(f, std::map<int32_t, int32_t>{{1, 100}, {5, 500}});
    f.Seek(0);

    std::vector<int32_t> list = {1, 2, 3, 4, 5};
    Read(f, list);
    EXPECT_EQ(list, (std::vector<int32_t>{10, 20}));

    std::map<int32_t, int32_t> map = {{2, 2}, {3, 3}, {5, 0}, {7, 7}};
    Read(f, map); // 5 is replaced, 2, 3 and 7 stay
    EXPECT_EQ(map[2], 2);
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map[1], 100);
    EXPECT_EQ(map[5], 500);

    // A list that grows reads into new elements.
    Qe::FileHandle g = NewSerialStream();
    Write(g, std::vector<std::string>{"a", "b", "c"});
    g.Seek(0);
    std::vector<std::string> grown = {"z"};
    Read(g, grown);
    EXPECT_EQ(grown, (std::vector<std::string>{"a", "b", "c"}));

    // A count of 2^31-1 with nothing behind it fails on the first element.
    std::vector<int32_t> huge;
    EXPECT_EQ(ErrorOf([&] { Read(SerialOver(std::string("\xFF\xFF\xFF\x7F", 4)), huge); }),
              Text("ReadInt", 191));
    EXPECT_THROW(Read(SerialOver(std::string("\xFE\xFF\xFF\xFF", 4)), huge), std::length_error);
}

TEST(QeSerialisation, UserRecordsComposeFromTheRoutines)
{
    Qe::FileHandle f = NewSerialStream();
    const std::vector<Point> points = {{1, {1, 2, 3}, "one"}, {2, {4, 5, 6}, ""}};
    Write(f, points);
    EXPECT_EQ(f.GetSize(), 4u + (4 + 12 + 4 + 3) + (4 + 12 + 4));
    f.Seek(0);
    std::vector<Point> back;
    Read(f, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].label, "one");
    EXPECT_EQ(back[1].position, glm::vec3(4, 5, 6));
}

TEST(QeSerialisation, EmbeddedFiles)
{
    // Empty: eight zero bytes; reading leaves the target untouched.
    Qe::FileHandle empty(std::make_unique<MemoryFileAppenable>(), "");
    Qe::FileHandle f = NewSerialStream();
    Write(f, empty);
    EXPECT_EQ(StreamBytes(f), std::string(8, '\0'));
    Qe::FileHandle target(std::make_unique<Qe::MemoryFile>("abc", 3), "");
    target.Seek(2);
    f.Seek(0);
    Read(f, target);
    EXPECT_EQ(target.Tell(), 2u);
    EXPECT_EQ(std::string(target.GetPointerConst(), 3), "abc");

    // From memory and from disk, into memory and onto disk.
    VeTest::TempDir dir;
    const std::string content("embedded bytes\0\x01\x02", 17);
    {
        Qe::FileHandle disk(
            std::make_unique<Qe::CFile>(dir / "e.bin", Qe::IFile::FILE_WRITE_UPDATE), "");
        disk.Write(content.data(), content.size());
        Qe::FileHandle mem(std::make_unique<Qe::MemoryFile>(content.data(), content.size()), "");
        mem.Seek(3); // the whole file goes, whatever its position
        Qe::FileHandle stream = NewSerialStream();
        Write(stream, mem);
        Write(stream, disk);
        WriteInt(stream, 99);
        const std::string stored = StreamBytes(stream);
        ASSERT_EQ(stored.size(), 2 * (8 + content.size()) + 4);
        uint64_t n;
        std::memcpy(&n, stored.data(), 8);
        EXPECT_EQ(n, content.size());
        EXPECT_EQ(stored.substr(8, content.size()), content);
        EXPECT_EQ(stored.substr(16 + content.size(), content.size()), content);

        // Reading from a disk stream copies through a buffer.
        Qe::FileHandle onDisk(
            std::make_unique<Qe::CFile>(dir / "s.bin", Qe::IFile::FILE_WRITE_UPDATE), "");
        onDisk.Write(stored.data(), stored.size());
        onDisk.Seek(0);
        Qe::FileHandle out1(std::make_unique<MemoryFileAppenable>(), "");
        Qe::FileHandle out2(
            std::make_unique<Qe::CFile>(dir / "o.bin", Qe::IFile::FILE_WRITE_UPDATE), "");
        Read(onDisk, out1);
        Read(onDisk, out2);
        int32_t tail = 0;
        ReadInt(onDisk, tail);
        EXPECT_EQ(tail, 99);
        EXPECT_EQ(StreamBytes(out1), content);
        out2.Flush();
        EXPECT_EQ(out2.GetSize(), content.size());

        // Reading from a memory stream moves it past the bytes.
        stream.Seek(0);
        Qe::FileHandle out3(std::make_unique<MemoryFileAppenable>(), "");
        Read(stream, out3);
        EXPECT_EQ(stream.Tell(), 8 + content.size());
        EXPECT_EQ(StreamBytes(out3), content);
    }

    // A count beyond the stream's bytes throws and copies nothing past them.
    std::string bad(8, '\0');
    bad[0] = 50;
    bad += "only ten b";
    Qe::FileHandle sink(std::make_unique<MemoryFileAppenable>(), "");
    EXPECT_NE(ErrorOf([&] { Read(SerialOver(bad), sink); }), "");
    EXPECT_LE(sink.GetSize(), 10u);
}
