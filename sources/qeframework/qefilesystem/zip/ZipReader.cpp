#include "qeframework/qefilesystem/zip/ZipReader.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "qeframework/qefilesystem/zip/detail/ZipLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <lz4.h>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace Qe::ZipLayout;

namespace
{
// The most output one input byte can give: deflate tops out near 1032:1 and an
// LZ4 block near 255:1. A size claim beyond these is corrupt, and refusing it
// early keeps a hostile header from making us allocate absurd buffers.
constexpr uint64_t k_maxDeflateRatio = 1040;
constexpr uint64_t k_maxLz4Ratio = 260;

// Names as the tree keeps them: Latin-1 read back from code page 437. Sending a
// requested name through the same pair of maps as a stored one makes every name
// that went in through ZipWriter come out under the same spelling.
std::string LookupForm(const std::filesystem::path& path)
{
    return Cp437ToLatin1(Latin1ToCp437(path.generic_string()));
}

// Splits "a/b/c" into "a/b" and "c"; a name at the top has the parent "" and
// one right under a leading slash the parent "/", which no folder matches.
void SplitParent(const std::string& name, std::string& parent, std::string& last)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
    {
        parent.clear();
        last = name;
        return;
    }
    parent = name.substr(0, slash == 0 ? 1 : slash);
    last = name.substr(slash + 1);
}

// A component that, joined to a folder, stays inside it.
bool IsContainedName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    // A drive ("C:") would make the join ignore the folder on Windows.
    return !(name.size() >= 2 && name[1] == ':');
}

bool Inflate(const unsigned char* input, uint64_t inputSize, unsigned char* output,
             uint64_t outputSize)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // zlib refuses a null output pointer even for zero bytes.
    unsigned char none = 0;
    stream.next_in = const_cast<unsigned char*>(input);
    stream.next_out = outputSize ? output : &none;
    uint64_t inLeft = inputSize;
    uint64_t outLeft = outputSize;
    int result = Z_OK;
    // zlib counts in 32 bits; entries beyond 4 GiB go through in slices.
    for (;;)
    {
        const uInt inSlice = static_cast<uInt>(std::min<uint64_t>(inLeft, UINT_MAX));
        const uInt outSlice = static_cast<uInt>(std::min<uint64_t>(outLeft, UINT_MAX));
        const bool last = inSlice == inLeft && outSlice == outLeft;
        stream.avail_in = inSlice;
        stream.avail_out = outSlice;
        result = inflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        const uint64_t consumed = inSlice - stream.avail_in;
        const uint64_t produced = outSlice - stream.avail_out;
        inLeft -= consumed;
        outLeft -= produced;
        if (result != Z_OK || last || (consumed == 0 && produced == 0))
            break;
    }
    inflateEnd(&stream);
    // A stream that ends short of the recorded size would leave bytes unset.
    return result == Z_STREAM_END && outLeft == 0;
}
} // namespace

namespace Qe
{
// What the reader takes from one central directory header.
struct ZipReader::CentralRecord
{
    uint64_t localOffset = 0;
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
};

ZipReader::ZipReader(FileHandle archive, const char* password)
    : m_archive(std::move(archive)), m_password(password ? password : "")
{
    if (!m_archive.Valid())
        return;
    m_archiveSize = m_archive.GetSize();
    unsigned char signature[4];
    if (m_archiveSize == 0 || !ReadAt(0, signature, 4) ||
        Get32(signature) != k_localHeaderSignature)
        return;
    m_valid = true;
    ReadDirectory();
}

ZipReader::~ZipReader() = default;

bool ZipReader::ReadAt(uint64_t offset, void* destination, size_t length) const
{
    if (offset > m_archiveSize || length > m_archiveSize - offset)
        return false;
    if (length == 0)
        return true;
    m_archive.Seek(static_cast<size_t>(offset));
    return m_archive.Read(static_cast<char*>(destination), length);
}

void ZipReader::ReadDirectory()
{
    const std::string path = GetFilePath().string();

    unsigned char end[k_endSize];
    if (m_archiveSize < k_endSize || !ReadAt(m_archiveSize - k_endSize, end, k_endSize) ||
        Get32(end) != k_endSignature)
    {
        VE_LOG_ERROR("Zip file %s missing end of central directory sign.", path.c_str());
        m_valid = false;
        return;
    }

    uint64_t offset = Get32(end + 16);
    uint64_t count = Get16(end + 10);
    if (offset == k_zip64Marker || count == 0xFFFF)
    {
        unsigned char locator[k_zip64LocatorSize];
        const uint64_t locatorAt = m_archiveSize - k_endSize - k_zip64LocatorSize;
        if (m_archiveSize >= k_endSize + k_zip64LocatorSize &&
            ReadAt(locatorAt, locator, k_zip64LocatorSize) &&
            Get32(locator) == k_zip64LocatorSignature)
        {
            unsigned char record[k_zip64EndSize];
            if (ReadAt(Get64(locator + 8), record, k_zip64EndSize) &&
                Get32(record) == k_zip64EndSignature)
            {
                count = Get64(record + 32);
                offset = Get64(record + 48);
            }
        }
    }

    uint64_t position = offset;
    for (uint64_t i = 0; i < count; ++i)
    {
        unsigned char header[k_centralHeaderSize];
        if (!ReadAt(position, header, k_centralHeaderSize))
        {
            // Nothing more to read: a count beyond the data must not keep us looping.
            VE_LOG_ERROR("Zip file %s missing central directory file header.", path.c_str());
            m_valid = false;
            break;
        }
        const uint16_t nameLength = Get16(header + 28);
        const uint16_t extraLength = Get16(header + 30);
        const uint16_t commentLength = Get16(header + 32);
        const uint64_t next =
            position + k_centralHeaderSize + nameLength + extraLength + commentLength;
        if (Get32(header) != k_centralHeaderSignature)
        {
            VE_LOG_ERROR("Zip file %s missing central directory file header.", path.c_str());
            m_valid = false;
            position = next;
            continue;
        }

        CentralRecord record;
        record.compressedSize = Get32(header + 20);
        record.uncompressedSize = Get32(header + 24);
        record.localOffset = Get32(header + 42);
        const bool sizesInExtra =
            record.compressedSize == k_zip64Marker || record.uncompressedSize == k_zip64Marker;
        if (sizesInExtra || record.localOffset == k_zip64Marker)
        {
            std::vector<unsigned char> extraBytes(extraLength);
            const unsigned char* extra = extraBytes.data();
            if (ReadAt(position + k_centralHeaderSize + nameLength, extraBytes.data(), extraLength))
            {
                for (size_t at = 0; at + 4 <= extraLength;)
                {
                    const uint16_t id = Get16(extra + at);
                    const uint16_t size = Get16(extra + at + 2);
                    const unsigned char* data = extra + at + 4;
                    const size_t available = std::min<size_t>(size, extraLength - at - 4);
                    if (id == k_zip64ExtraId)
                    {
                        // Our writer always stores all three values, a folder's sizes
                        // included; other writers store just the fields marked above.
                        size_t next64 = 0;
                        if (record.uncompressedSize == k_zip64Marker && next64 + 8 <= available)
                        {
                            record.uncompressedSize = Get64(data + next64);
                            next64 += 8;
                        }
                        if (record.compressedSize == k_zip64Marker && next64 + 8 <= available)
                        {
                            record.compressedSize = Get64(data + next64);
                            next64 += 8;
                        }
                        if (record.localOffset == k_zip64Marker)
                        {
                            if (available >= 24)
                                record.localOffset = Get64(data + 16);
                            else if (next64 + 8 <= available)
                                record.localOffset = Get64(data + next64);
                        }
                        break;
                    }
                    at += 4 + size;
                }
            }
        }
        ReadLocalHeader(record);
        position = next;
    }
}

void ZipReader::ReadLocalHeader(const CentralRecord& central)
{
    const std::string path = GetFilePath().string();
    unsigned char header[k_localHeaderSize];
    if (!ReadAt(central.localOffset, header, k_localHeaderSize) ||
        Get32(header) != k_localHeaderSignature)
    {
        VE_LOG_ERROR("Zip file %s missing local header.", path.c_str());
        m_valid = false;
        return;
    }

    Entry entry;
    entry.version = Get16(header + 4);
    entry.flags = Get16(header + 6);
    entry.method = Get16(header + 8);
    entry.time = Get16(header + 10);
    entry.date = Get16(header + 12);
    entry.crc = Get32(header + 14);
    entry.compressedSize = Get32(header + 18);
    entry.uncompressedSize = Get32(header + 22);
    entry.nameLength = Get16(header + 26);
    entry.extraLength = Get16(header + 28);
    if (entry.nameLength == 0 || entry.nameLength > k_maxNameLength)
    {
        VE_LOG_ERROR("Zip file %s has a header with filename of length %d.", path.c_str(),
                     static_cast<int>(entry.nameLength));
        m_valid = false;
        return;
    }

    // One read for the name and the extra field that follow the fixed part.
    std::string tail(entry.nameLength + entry.extraLength, '\0');
    if (!ReadAt(central.localOffset + k_localHeaderSize, tail.data(), tail.size()))
    {
        VE_LOG_ERROR("Zip file %s missing local header.", path.c_str());
        m_valid = false;
        return;
    }
    std::string name = tail.substr(0, entry.nameLength);
    if (entry.flags & k_flagScrambled)
        Scramble(name.data(), name.size(), m_password.c_str());
    const bool isFolder = name.back() == '/';
    if (isFolder)
        name.pop_back();
    name = Cp437ToLatin1(name);
    entry.dataOffset =
        central.localOffset + k_localHeaderSize + entry.nameLength + entry.extraLength;

    std::string parentPath, last;
    SplitParent(name, parentPath, last);
    if (isFolder)
    {
        Directory* parent = FindDirectory(parentPath);
        if (!parent)
        {
            VE_LOG_ERROR("Cannot add directory to zip; parent directory not found");
            return;
        }
        parent->m_subdirectories[last] = Directory{};
        return;
    }

    if (entry.flags & k_flagDataDescriptor)
    {
        // The local sizes were not known when the header was written.
        entry.uncompressedSize = central.uncompressedSize;
        entry.compressedSize = central.compressedSize;
    }
    else if (entry.compressedSize == k_zip64Marker || entry.uncompressedSize == k_zip64Marker)
    {
        const auto* extra = reinterpret_cast<const unsigned char*>(tail.data()) + entry.nameLength;
        for (size_t at = 0; at + 4 <= entry.extraLength;)
        {
            const uint16_t size = Get16(extra + at + 2);
            if (Get16(extra + at) == k_zip64ExtraId && at + 4 + 16 <= entry.extraLength)
            {
                entry.uncompressedSize = Get64(extra + at + 4);
                entry.compressedSize = Get64(extra + at + 12);
                break;
            }
            at += 4 + size;
        }
    }

    if (m_entries.size() >= static_cast<size_t>(INT_MAX))
        return;
    entry.name = name;
    m_entries.push_back(entry);
    const int index = static_cast<int>(m_entries.size() - 1);
    Directory* parent = FindDirectory(parentPath);
    if (!parent)
    {
        VE_LOG_ERROR("Cannot add file to zip; directory not found");
        return;
    }
    parent->m_files[last] = index;
}

const ZipReader::Directory* ZipReader::FindDirectory(const std::string& path) const
{
    if (!path.empty() && path[0] == '/')
        return nullptr;
    const Directory* current = &m_root;
    size_t start = 0;
    while (start < path.size())
    {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string component = path.substr(start, end - start);
        // "." and the empty name after a trailing separator mean "this folder".
        if (component == "." || component.empty())
            return current;
        const auto found = current->m_subdirectories.find(component);
        if (found == current->m_subdirectories.end())
            return nullptr;
        current = &found->second;
        start = end + 1;
    }
    return current;
}

ZipReader::Directory* ZipReader::FindDirectory(const std::string& path)
{
    return const_cast<Directory*>(std::as_const(*this).FindDirectory(path));
}

const ZipReader::Directory* ZipReader::GetDirectory(const std::filesystem::path& path) const
{
    return FindDirectory(LookupForm(path));
}

bool ZipReader::DirExists(const std::filesystem::path& path) const
{
    return GetDirectory(path) != nullptr;
}

int ZipReader::FindFile(const std::filesystem::path& path) const
{
    std::string parentPath, last;
    SplitParent(LookupForm(path), parentPath, last);
    const Directory* parent = FindDirectory(parentPath);
    if (!parent)
        return -1;
    const auto found = parent->m_files.find(last);
    return found == parent->m_files.end() ? -1 : found->second;
}

bool ZipReader::FileExists(const std::filesystem::path& path) const
{
    return FindFile(path) >= 0;
}

FileHandle ZipReader::OpenFile(const std::filesystem::path& path) const
{
    const int index = FindFile(path);
    return index < 0 ? FileHandle() : OpenFile(index);
}

FileHandle ZipReader::OpenFile(const char* path) const
{
    return path ? OpenFile(std::filesystem::path(path)) : FileHandle();
}

FileHandle ZipReader::OpenFile(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
    {
        VE_LOG_ERROR("Zip file %s has no ID %d to open.", GetFilePath().string().c_str(), index);
        return FileHandle();
    }
    return Decode(m_entries[static_cast<size_t>(index)]);
}

bool ZipReader::Plausible(const Entry& entry) const
{
    // The claimed sizes must fit the archive and the method before anything is
    // allocated for them.
    const uint64_t size = entry.uncompressedSize;
    const uint64_t stored = entry.compressedSize;
    const uint64_t readSize = entry.method == k_stored ? size : stored;
    if (entry.dataOffset > m_archiveSize || readSize > m_archiveSize - entry.dataOffset)
        return false;
    if (entry.method == k_deflate && size / k_maxDeflateRatio > stored + 1)
        return false;
    return !(entry.method == k_lz4 && size / k_maxLz4Ratio > stored + 1);
}

uint64_t ZipReader::GetUnpackedSize(int index) const
{
    return index < 0 || static_cast<size_t>(index) >= m_entries.size()
               ? 0
               : m_entries[static_cast<size_t>(index)].uncompressedSize;
}

uint64_t ZipReader::GetUnpackedSize() const
{
    uint64_t total = 0;
    for (const Entry& entry : m_entries)
        total += std::min(entry.uncompressedSize, UINT64_MAX - total);
    return total;
}

Ve::Status ZipReader::CheckUnpackedSize(uint64_t maxBytes, uint64_t maxRatio,
                                        uint64_t floorBytes) const
{
    const uint64_t unpacked = GetUnpackedSize();
    const double megabytes = double(unpacked) / double(1 << 20);
    if (unpacked > maxBytes)
        return Ve::Status::Error(std::to_string(uint64_t(megabytes)) +
                                 " MB unpacked is more than the " + std::to_string(maxBytes >> 20) +
                                 " MB an archive may unpack to");
    const uint64_t archive = std::max<uint64_t>(m_archiveSize, 1);
    if (unpacked > floorBytes && unpacked / archive >= maxRatio)
        return Ve::Status::Error(std::to_string(uint64_t(megabytes)) + " MB unpacked from " +
                                 std::to_string(m_archiveSize >> 10) + " kB is more than " +
                                 std::to_string(maxRatio) + " times the archive's size");
    return Ve::Status::Ok();
}

Ve::Status ZipReader::ReadEntry(int index, const Sink& sink) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return Ve::Status::Error("the archive has no entry " + std::to_string(index));
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    const Ve::Status damaged = Ve::Status::Error(entry.name + " is damaged");
    const bool whole = (entry.flags & k_flagScrambled) || entry.method == k_lz4;
    if (whole || (entry.method != k_stored && entry.method != k_deflate))
    {
        FileHandle file = Decode(entry);
        if (!file.Valid())
            return damaged;
        const char* bytes = file.GetPointerConst();
        for (size_t done = 0; done < file.GetSize();)
        {
            const size_t piece = std::min(k_pieceBytes, file.GetSize() - done);
            if (Ve::Status written = sink(bytes + done, piece); !written)
                return written;
            done += piece;
        }
        return Ve::Status::Ok();
    }
    if (!Plausible(entry))
        return damaged;
    if (entry.method == k_deflate)
        return InflatePieces(entry, sink);
    std::vector<unsigned char> buffer(std::min<uint64_t>(k_pieceBytes, entry.uncompressedSize));
    for (uint64_t done = 0; done < entry.uncompressedSize;)
    {
        const size_t piece =
            static_cast<size_t>(std::min<uint64_t>(buffer.size(), entry.uncompressedSize - done));
        {
            std::lock_guard lock(m_mutex);
            if (!ReadAt(entry.dataOffset + done, buffer.data(), piece))
                return damaged;
        }
        if (Ve::Status written = sink(buffer.data(), piece); !written)
            return written;
        done += piece;
    }
    return Ve::Status::Ok();
}

Ve::Status ZipReader::InflatePieces(const Entry& entry, const Sink& sink) const
{
    const Ve::Status damaged = Ve::Status::Error(entry.name + " is damaged");
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return damaged;
    std::vector<unsigned char> input(k_pieceBytes), output(k_pieceBytes);
    uint64_t read = 0, produced = 0;
    Ve::Status status = Ve::Status::Ok();
    int result = Z_OK;
    while (status && result != Z_STREAM_END)
    {
        if (stream.avail_in == 0 && read < entry.compressedSize)
        {
            const size_t piece =
                static_cast<size_t>(std::min<uint64_t>(input.size(), entry.compressedSize - read));
            {
                std::lock_guard lock(m_mutex);
                if (!ReadAt(entry.dataOffset + read, input.data(), piece))
                {
                    status = damaged;
                    break;
                }
            }
            read += piece;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(piece);
        }
        // Never more than the recorded size: the rest of a longer stream is not asked for.
        const uint64_t left = entry.uncompressedSize - produced;
        unsigned char spare = 0;
        stream.next_out = left ? output.data() : &spare;
        stream.avail_out = static_cast<uInt>(left ? std::min<uint64_t>(output.size(), left) : 1);
        const uInt room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        const uint64_t made = room - stream.avail_out;
        if ((result != Z_OK && result != Z_STREAM_END) || made > left ||
            (made == 0 && result == Z_OK && stream.avail_in == 0 && read == entry.compressedSize))
        {
            status = damaged;
            break;
        }
        if (made > 0)
            status = sink(output.data(), static_cast<size_t>(made));
        produced += made;
    }
    inflateEnd(&stream);
    if (status && produced != entry.uncompressedSize)
        return damaged;
    return status;
}

FileHandle ZipReader::Decode(const Entry& entry) const
{
    const char* name = entry.name.c_str();
    const uint64_t size = entry.uncompressedSize;
    const uint64_t stored = entry.compressedSize;
    const bool scrambled = entry.flags & k_flagScrambled;

    auto fail = [name]()
    {
        VE_LOG_ERROR("Error decompressing %s", name);
        return FileHandle();
    };

    if (entry.method != k_stored && entry.method != k_deflate && entry.method != k_lz4)
    {
        VE_LOG_ERROR("file has unsupported compression method. %s", name);
        return FileHandle();
    }
    if (entry.method == k_lz4 && size == 0)
        return FileHandle(std::make_unique<MemoryFile>(nullptr, 0), entry.name);

    if (!Plausible(entry))
        return fail();

    try
    {
        std::unique_ptr<MemoryFile> file = std::make_unique<MemoryFile>(nullptr, size);
        auto* output = reinterpret_cast<unsigned char*>(file->GetPointer());
        if (!file->Valid())
            return fail();

        if (entry.method == k_stored)
        {
            {
                std::lock_guard lock(m_mutex);
                if (!ReadAt(entry.dataOffset, output, size))
                    return fail();
            }
            if (scrambled)
                Scramble(output, size, m_password.c_str());
            return FileHandle(std::move(file), entry.name);
        }

        std::unique_ptr<unsigned char[]> input(new unsigned char[stored ? stored : 1]);
        {
            std::lock_guard lock(m_mutex);
            if (!ReadAt(entry.dataOffset, input.get(), stored))
                return fail();
        }
        // The scrambling lies over the compressed bytes.
        if (scrambled)
            Scramble(input.get(), stored, m_password.c_str());

        if (entry.method == k_deflate)
        {
            if (size > 0xFFFFFFFFull)
            {
                VE_LOG_ERROR("Passing maximum defalte compression size while unzipping %s", name);
            }
            if (!Inflate(input.get(), stored, output, size))
                return fail();
        }
        else
        {
            if (size > 0x7FFFFFFFull)
            {
                VE_LOG_ERROR("Passing maximum LZ4 compression size while unzipping %s", name);
            }
            if (size > static_cast<uint64_t>(INT_MAX) || stored > static_cast<uint64_t>(INT_MAX))
                return fail();
            const int produced = LZ4_decompress_safe(
                reinterpret_cast<const char*>(input.get()), reinterpret_cast<char*>(output),
                static_cast<int>(stored), static_cast<int>(size));
            if (produced != static_cast<int>(size))
                return fail();
        }
        return FileHandle(std::move(file), entry.name);
    }
    catch (const std::bad_alloc&)
    {
        return fail();
    }
}

void ZipReader::UnzipTo(const std::filesystem::path& folder) const
{
    (void)UnzipTo(folder, Existing::Replace);
}

ZipReader::UnzipReport ZipReader::UnzipTo(const std::filesystem::path& folder,
                                          Existing existing) const
{
    UnzipReport report;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
    {
        VE_LOG_ERROR("Cannot create folder %s to unzip %s", folder.string().c_str(),
                     GetFilePath().string().c_str());
        return report;
    }
    UnzipDirectory(m_root, folder, "", existing, report);
    return report;
}

bool ZipReader::HoldsEntry(const std::filesystem::path& file, int index) const
{
    std::error_code error;
    if (std::filesystem::file_size(file, error) != GetUnpackedSize(index) || error)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> ours(k_pieceBytes);
    const Ve::Status same =
        ReadEntry(index,
                  [&](const void* bytes, size_t length)
                  {
                      return in.read(ours.data(), std::streamsize(length)) &&
                                     std::memcmp(ours.data(), bytes, length) == 0
                                 ? Ve::Status::Ok()
                                 : Ve::Status::Error("differs");
                  });
    return bool(same);
}

void ZipReader::UnzipDirectory(const Directory& directory, const std::filesystem::path& folder,
                               const std::string& inArchive, Existing existing,
                               UnzipReport& report) const
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    // A name may still reach outside through a link already in the folder.
    auto staysInside = [&base](const std::filesystem::path& target)
    {
        std::error_code ignored;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ignored);
        const auto mismatch =
            std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
        return !ignored && mismatch.first == base.end() && resolved != base;
    };
    auto refuse = [this, &inArchive, &report](const std::string& name)
    {
        VE_LOG_ERROR("Zip file %s: not unzipping %s%s, its name leads out of the target folder.",
                     GetFilePath().string().c_str(), inArchive.c_str(), name.c_str());
        report.failed.push_back(inArchive + name);
    };

    for (const auto& [name, index] : directory.m_files)
    {
        const std::filesystem::path target = folder / name;
        const std::string inside = inArchive + name;
        if (!IsContainedName(name) || !staysInside(target))
        {
            refuse(name);
            continue;
        }
        if (existing == Existing::Keep && std::filesystem::symlink_status(target, error).type() !=
                                              std::filesystem::file_type::not_found)
        {
            (HoldsEntry(target, index) ? report.unchanged : report.kept).push_back(inside);
            continue;
        }
        Ve::Status written = Ve::Status::Error("the file cannot be created");
        {
            CFile out(target, IFile::FILE_WRITE);
            if (out.Valid())
                written =
                    ReadEntry(index,
                              [&out](const void* bytes, size_t length)
                              {
                                  return out.Write(static_cast<const char*>(bytes), length)
                                             ? Ve::Status::Ok()
                                             : Ve::Status::Error("the file cannot be written");
                              });
        }
        if (written)
        {
            report.written.push_back(inside);
            continue;
        }
        // No half-written file stays behind.
        std::filesystem::remove(target, error);
        VE_LOG_ERROR("Zip file %s: %s not unzipped: %s", GetFilePath().string().c_str(),
                     inside.c_str(), written.Reason().c_str());
        report.failed.push_back(inside);
    }
    for (const auto& [name, subdirectory] : directory.m_subdirectories)
    {
        const std::filesystem::path target = folder / name;
        if (!IsContainedName(name) || !staysInside(target))
        {
            refuse(name + "/");
            continue;
        }
        std::filesystem::create_directories(target, error);
        UnzipDirectory(subdirectory, target, inArchive + name + "/", existing, report);
    }
}
} // namespace Qe
