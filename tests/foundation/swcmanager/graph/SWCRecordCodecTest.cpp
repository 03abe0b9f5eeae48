#include "foundation/swcmanager/graph/SWCRecordCodec.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

Qe::FileHandle Appendable()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), {});
}

std::string Bytes(const Qe::FileHandle& file)
{
    return std::string(file.GetPointerConst(), file.GetSize());
}
} // namespace

// The layouts, byte by byte, as hand-assembled little-endian fields; the serialising
// handle forms and the byte forms agree.
TEST(SWCRecordCodec, LayoutsAreLittleEndianAndPacked)
{
    SWCP::Vertex vertex(-2, 0x01020304, 1.0, -2.0, 0.5, 1.5f);
    vertex.visited = true;
    const std::string vertexHex = "feffffffffffffff" // id -2
                                  "000000000000f03f" // 1.0
                                  "00000000000000c0" // -2.0
                                  "000000000000e03f" // 0.5
                                  "0000c03f"         // 1.5f
                                  "01"               // visited
                                  "04030201";        // type
    EXPECT_EQ(Hex(SWCP::EncodeVertexRecord(vertex)), vertexHex);
    Qe::FileHandle file = Appendable();
    SWCP::WriteVertexRecord(file, vertex);
    EXPECT_EQ(Hex(Bytes(file)), vertexHex);

    const SWCP::Edge edge(5, 0x0102030405060708);
    const std::string edgeHex = "0500000000000000"
                                "0807060504030201";
    EXPECT_EQ(Hex(SWCP::EncodeEdgeRecord(edge)), edgeHex);
    file = Appendable();
    SWCP::WriteEdgeRecord(file, edge);
    EXPECT_EQ(Hex(Bytes(file)), edgeHex);

    const SWCP::SectionMappingRecord section{3, -1};
    EXPECT_EQ(Hex(SWCP::EncodeSectionMappingRecord(section)), "0300000000000000ffffffff");
    file = Appendable();
    SWCP::WriteSectionMappingRecord(file, section);
    EXPECT_EQ(Bytes(file).size(), SWCP::kSectionMappingRecordSize);
}

TEST(SWCRecordCodec, ReadsBackAndRefusesDamagedValues)
{
    SWCP::Vertex vertex(123456789012345, 7, 1.25, 2.5, -3.75, 0.5f);
    std::string bytes = SWCP::EncodeVertexRecord(vertex);
    SWCP::Vertex back;
    ASSERT_TRUE(SWCP::DecodeVertexRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.id, vertex.id);
    EXPECT_EQ(back.x, 1.25);
    EXPECT_EQ(back.z, -3.75);
    EXPECT_EQ(back.radius, 0.5f);
    EXPECT_EQ(back.type, 7);
    EXPECT_FALSE(back.visited);
    bytes[36] = 2;
    ASSERT_TRUE(SWCP::DecodeVertexRecord(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.visited);

    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    SWCP::Vertex fromHandle;
    SWCP::ReadVertexRecord(file, fromHandle);
    EXPECT_EQ(fromHandle.id, vertex.id);

    // Short and long values are not records; the handle form throws the framework's error.
    const SWCP::Vertex before = back;
    EXPECT_FALSE(SWCP::DecodeVertexRecord(bytes.data(), 40, back));
    bytes.push_back('\0');
    EXPECT_FALSE(SWCP::DecodeVertexRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.id, before.id);
    SWCP::Edge edge;
    EXPECT_FALSE(SWCP::DecodeEdgeRecord(bytes.data(), 15, edge));
    Qe::FileHandle shortFile(std::make_unique<MemoryFileNoCopy>(bytes.data(), 20), {});
    EXPECT_THROW(SWCP::ReadVertexRecord(shortFile, fromHandle), std::runtime_error);
}
