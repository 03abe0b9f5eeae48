#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "qeframework/qefilesystem/zip/ZipRecords.h"
#include "qeframework/qefilesystem/zip/detail/ZipLayout.h"

#include <algorithm>
#include <climits>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

using namespace Qe::ZipLayout;

namespace
{
constexpr int k_lz4Level = 9;
constexpr int k_deflateLevel = 9;
constexpr int k_deflateMemLevel = 9;

// Raw deflate of the whole input; zlib counts in 32 bits, so inputs beyond
// 4 GiB go through in slices. False only when zlib itself fails.
bool Deflate(const char* input, uint64_t size, std::vector<char>& output)
{
    z_stream stream{};
    if (deflateInit2(&stream, k_deflateLevel, Z_DEFLATED, -MAX_WBITS, k_deflateMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    output.assign(deflateBound(&stream, size), 0);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    uint64_t inLeft = size;
    uint64_t outLeft = output.size();
    int result = Z_OK;
    while (result == Z_OK)
    {
        const uInt inSlice = static_cast<uInt>(std::min<uint64_t>(inLeft, UINT_MAX));
        const uInt outSlice = static_cast<uInt>(std::min<uint64_t>(outLeft, UINT_MAX));
        stream.avail_in = inSlice;
        stream.avail_out = outSlice;
        result = deflate(&stream, inSlice == inLeft ? Z_FINISH : Z_NO_FLUSH);
        inLeft -= inSlice - stream.avail_in;
        outLeft -= outSlice - stream.avail_out;
        if (result == Z_BUF_ERROR && outLeft > 0)
            result = Z_OK;
    }
    output.resize(output.size() - outLeft);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}
} // namespace

namespace Qe
{
ZipWriter::ZipWriter(FileHandle archive, const char* password)
    : m_archive(std::move(archive)), m_password(password ? password : "")
{
    // Offsets in the archive count from the start of the file.
    m_offset = m_archive.Tell();
}

ZipWriter::~ZipWriter()
{
    WriteCentralDirectory();
}

std::string ZipWriter::ConvertName(const char* name) const
{
    const std::string converted = Latin1ToCp437(name ? name : "");
    if (converted.empty() || converted.size() > k_maxNameLength)
    {
        // ZipReader refuses such names, and the 16-bit length field would cut
        // longer ones and shift every record after them.
        VE_LOG_ERROR("Cannot add %s to zip; names hold 1 to %d bytes, not %d.", converted.c_str(),
                     static_cast<int>(k_maxNameLength), static_cast<int>(converted.size()));
        return std::string();
    }
    return converted;
}

void ZipWriter::AddFile(const std::string& name, FileHandle data, int method, bool scramble)
{
    AddFile(name.c_str(), std::move(data), method, scramble);
}

void ZipWriter::AddFile(const std::filesystem::path& name, FileHandle data, int method,
                        bool scramble)
{
    AddFile(name.string().c_str(), std::move(data), method, scramble);
}

void ZipWriter::AddFile(const char* name, FileHandle data, int method, bool scramble)
{
    const std::string converted = ConvertName(name);
    if (converted.empty())
        return;
    if (method != k_stored && method != k_deflate && method != k_lz4)
    {
        VE_LOG_ERROR("file has unsupported compression method. %s", converted.c_str());
        return;
    }
    if (!data.Valid())
    {
        VE_LOG_ERROR("Cannot add %s to zip; its data cannot be read.", converted.c_str());
        return;
    }

    const uint64_t size = data.GetSize();
    // A short read leaves the rest zero.
    std::vector<char> input(size, 0);
    if (size > 0)
        data.Read(input.data(), input.size());

    std::vector<char> compressed;
    const std::vector<char>* written = &input;
    if (method == k_lz4)
    {
        if (size > 0x7FFFFFFFull)
        {
            VE_LOG_ERROR("Passing maximum LZ4 compression size while zipping %s",
                         converted.c_str());
        }
        if (size > LZ4_MAX_INPUT_SIZE)
        {
            // One LZ4 block cannot hold it; stored, the entry stays readable.
            method = k_stored;
        }
        else if (size != 0)
        {
            compressed.resize(LZ4_compressBound(static_cast<int>(size)));
            const int length =
                LZ4_compress_HC(input.data(), compressed.data(), static_cast<int>(size),
                                static_cast<int>(compressed.size()), k_lz4Level);
            compressed.resize(length > 0 ? static_cast<size_t>(length) : 0);
            if (length <= 0)
                method = k_stored;
            else
                written = &compressed;
        }
        else
        {
            written = &compressed;
        }
    }
    else if (method == k_deflate)
    {
        if (size > 0xFFFFFFFFull)
        {
            VE_LOG_ERROR("Passing maximum deflate compression size while zipping %s",
                         converted.c_str());
        }
        if (Deflate(input.data(), size, compressed))
            written = &compressed;
        else
            method = k_stored;
    }

    CentralEntry entry;
    entry.flags = scramble ? k_flagScrambled : 0;
    entry.method = static_cast<uint16_t>(method);
    entry.crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(input.data()), input.size()));
    entry.storedName = converted;
    entry.uncompressedSize = size;
    entry.compressedSize = written->size();
    entry.localOffset = m_offset;
    if (scramble)
    {
        Scramble(entry.storedName.data(), entry.storedName.size(), m_password.c_str());
        // The data is scrambled after compression, over exactly the bytes written.
        auto& bytes = const_cast<std::vector<char>&>(*written);
        Scramble(bytes.data(), bytes.size(), m_password.c_str());
    }

    const uint16_t n = static_cast<uint16_t>(converted.size());
    m_centralSize += n + k_centralHeaderSize + k_centralExtraSize;
    m_offset += n + entry.compressedSize + k_localHeaderSize + k_localExtraSize;

    // The signature and version, then the rest of the header through the record writer.
    LocalFileHeaderRest rest;
    rest.generalPurposeBitFlag = entry.flags;
    rest.compressionMethod = entry.method;
    rest.crc32 = entry.crc;
    rest.compressedSize = k_zip64Marker;
    rest.uncompressedSize = k_zip64Marker;
    rest.fileNameLength = n;
    rest.extraFieldLength = k_localExtraSize;
    if (m_archive.WriteUInt(k_localHeaderSignature) && m_archive.WriteUInt16(k_version))
        WriteRecordFields(rest, m_archive);
    RecordBuilder tail;
    tail.PutRaw(entry.storedName);
    tail.Put16(k_zip64ExtraId);
    tail.Put16(k_localExtraSize - 4);
    tail.Put64(entry.uncompressedSize);
    tail.Put64(entry.compressedSize);
    if (m_archive.Write(tail.Bytes().data(), tail.Bytes().size()) && !written->empty())
        m_archive.Write(written->data(), written->size());

    m_entries.push_back(std::move(entry));
}

void ZipWriter::AddDirectory(const char* name, bool scramble)
{
    const std::string converted = ConvertName(name);
    if (converted.empty())
        return;

    CentralEntry entry;
    entry.flags = scramble ? k_flagScrambled : 0;
    entry.method = k_stored;
    entry.isFolder = true;
    entry.storedName = converted;
    entry.localOffset = m_offset;
    if (scramble)
        Scramble(entry.storedName.data(), entry.storedName.size(), m_password.c_str());

    const uint16_t n = static_cast<uint16_t>(converted.size());
    m_centralSize += n + k_centralHeaderSize + k_centralExtraSize;
    m_offset += n + k_localHeaderSize;

    LocalFileHeaderRest rest;
    rest.generalPurposeBitFlag = entry.flags;
    rest.compressionMethod = k_stored;
    rest.fileNameLength = n;
    if (m_archive.WriteUInt(k_localHeaderSignature) && m_archive.WriteUInt16(k_version))
        WriteRecordFields(rest, m_archive);
    m_archive.Write(entry.storedName.data(), entry.storedName.size());

    m_entries.push_back(std::move(entry));
}

void ZipWriter::WriteCentralDirectory()
{
    for (const CentralEntry& entry : m_entries)
    {
        // The first eight fields one write each, the rest through the record writer.
        // A folder's ZIP64 block holds all three values too, so its size fields are
        // marked as well: readers that follow the markers then find the offset in the
        // third place, where it is.
        CentralFileHeaderRest rest;
        rest.compressedSize = k_zip64Marker;
        rest.uncompressedSize = k_zip64Marker;
        rest.fileNameLength = static_cast<uint16_t>(entry.storedName.size());
        rest.extraFieldLength = k_centralExtraSize;
        rest.localHeaderOffset = k_zip64Marker;
        if (m_archive.WriteUInt(k_centralHeaderSignature) && m_archive.WriteUInt16(k_version) &&
            m_archive.WriteUInt16(k_version) && m_archive.WriteUInt16(entry.flags) &&
            m_archive.WriteUInt16(entry.method) && m_archive.WriteUInt16(0) &&
            m_archive.WriteUInt16(0) && m_archive.WriteUInt(entry.crc))
            WriteRecordFields(rest, m_archive);
        RecordBuilder tail;
        tail.PutRaw(entry.storedName);
        tail.Put16(k_zip64ExtraId);
        tail.Put16(k_centralExtraSize - 4);
        tail.Put64(entry.uncompressedSize);
        tail.Put64(entry.compressedSize);
        tail.Put64(entry.localOffset);
        m_archive.Write(tail.Bytes().data(), tail.Bytes().size());
    }

    const uint64_t zip64EndOffset = m_archive.Tell();
    const uint64_t count = m_entries.size();
    Zip64EndOfCentralDirectoryRest zip64End;
    zip64End.recordSize = k_zip64EndSize - 12;
    zip64End.versionMadeBy = k_version;
    zip64End.versionNeededToExtract = k_version;
    zip64End.entriesOnThisDisk = count;
    zip64End.totalEntries = count;
    zip64End.centralDirectorySize = m_centralSize;
    zip64End.centralDirectoryOffset = m_offset;
    if (m_archive.WriteUInt(k_zip64EndSignature))
        WriteRecordFields(zip64End, m_archive);

    RecordBuilder end;
    end.Put32(k_zip64LocatorSignature);
    end.Put32(0);
    end.Put64(zip64EndOffset);
    end.Put32(1); // total disks

    end.Put32(k_endSignature);
    end.Put16(0);
    end.Put16(0);
    end.Put16(static_cast<uint16_t>(count & 0xFFFF));
    end.Put16(static_cast<uint16_t>(count & 0xFFFF));
    end.Put32(k_zip64Marker);
    end.Put32(k_zip64Marker);
    end.Put16(0); // comment length
    m_archive.Write(end.Bytes().data(), end.Bytes().size());
    m_archive.Flush();
}
} // namespace Qe
