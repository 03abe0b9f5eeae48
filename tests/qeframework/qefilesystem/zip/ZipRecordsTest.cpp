#include "qeframework/qefilesystem/zip/ZipRecords.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(Qe::FileHandle& file)
{
    const char* data = file.GetFile()->GetPointerConst();
    return std::vector<uint8_t>(data, data + file.Tell());
}

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The bytes the record's fields are written as, which must be written whole.
template <class Record> std::vector<uint8_t> Written(const Record& record)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "record");
    EXPECT_TRUE(Qe::WriteRecordFields(record, file));
    return Bytes(file);
}

// A file of exactly `room` bytes: writes that would pass its end fail.
struct FixedFile
{
    explicit FixedFile(size_t room)
        : buffer(room + 1, char(0xAA)),
          file(std::make_unique<MemoryFileNoCopy>(buffer.data(), room), "fixed")
    {
    }
    std::vector<char> buffer;
    Qe::FileHandle file;
};
} // namespace

TEST(ZipRecords, EachRecordAddsItsFieldsLittleEndianInOrder)
{
    {
        Qe::LocalFileHeaderRest local;
        local.generalPurposeBitFlag = 1;
        local.compressionMethod = 8;
        local.crc32 = 1;
        local.compressedSize = 0xFFFFFFFF;
        local.uncompressedSize = 0xFFFFFFFF;
        local.fileNameLength = 5;
        local.extraFieldLength = 20;
        EXPECT_EQ(Written(local),
                  Hex("01 00 08 00 00 00 00 00 01 00 00 00 FF FF FF FF FF FF FF FF 05 00 14 00 "));
    }
    {
        Qe::CentralFileHeaderRest central;
        central.compressedSize = 0xFFFFFFFF;
        central.uncompressedSize = 0xFFFFFFFF;
        central.fileNameLength = 9;
        central.extraFieldLength = 28;
        central.localHeaderOffset = 0xFFFFFFFF;
        EXPECT_EQ(Written(central),
                  Hex("FF FF FF FF FF FF FF FF 09 00 1C 00 00 00 00 00 00 00 00 00 00 00 "
                      "FF FF FF FF "));
    }
    {
        Qe::Zip64EndOfCentralDirectoryRest end;
        end.recordSize = 44;
        end.versionMadeBy = 62;
        end.versionNeededToExtract = 62;
        end.entriesOnThisDisk = 3;
        end.totalEntries = 3;
        end.centralDirectorySize = 200;
        end.centralDirectoryOffset = 1000;
        EXPECT_EQ(Written(end), Hex("2C 00 00 00 00 00 00 00 3E 00 3E 00 00 00 00 00 00 00 00 00 "
                                    "03 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 "
                                    "C8 00 00 00 00 00 00 00 E8 03 00 00 00 00 00 00 "));
    }
}

TEST(ZipRecords, ARefusedFieldEndsTheRecordAndKeepsWhatWasWritten)
{
    Qe::LocalFileHeaderRest local;
    local.generalPurposeBitFlag = 1;
    local.compressionMethod = 8;
    // Room for nothing; room for the flag and the method (4 bytes); room ending inside
    // the CRC (the time and date fit, the CRC does not).
    struct Case
    {
        size_t room;
        std::vector<uint8_t> written;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {4, {0x01, 0x00, 0x08, 0x00}},
        {10, {0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        FixedFile fixed(c.room);
        EXPECT_FALSE(Qe::WriteRecordFields(local, fixed.file)) << c.room;
        EXPECT_EQ(Bytes(fixed.file), c.written) << c.room;
        EXPECT_EQ(uint8_t(fixed.buffer[c.room]), 0xAA); // nothing past the room
    }
    Qe::FileHandle empty;
    EXPECT_FALSE(Qe::WriteRecordFields(Qe::Zip64EndOfCentralDirectoryRest(), empty));
}
