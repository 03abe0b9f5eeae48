#include "datalibraries/detail/LibraryFiles.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace DataLibraries
{
namespace
{
bool HasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

template <typename T> void AppendLittleEndian(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}
} // namespace

Ve::Status CheckName(std::string_view name, const char* what)
{
    const std::string shown(name);
    if (name == "." || name == "..")
        return Ve::Status::Error(std::string("the ") + what + " \"" + shown +
                                 "\" names a folder, not a file");
    if (name.find_first_of("/\\") != std::string_view::npos)
        return Ve::Status::Error(std::string("the ") + what + " \"" + shown +
                                 "\" holds a path separator");
    if (name.find(':') != std::string_view::npos)
        return Ve::Status::Error(std::string("the ") + what + " \"" + shown +
                                 "\" holds a drive colon");
    if (HasControlCharacter(name))
        return Ve::Status::Error(std::string("the ") + what + " holds a control character");
    return Ve::Status::Ok();
}

Ve::Status CheckStoredPath(std::string_view path)
{
    const std::string shown(path);
    if (HasControlCharacter(path))
        return Ve::Status::Error("the stored path holds a control character");
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return Ve::Status::Error("the stored path \"" + shown + "\" is absolute");
    if (path.find(':') != std::string_view::npos)
        return Ve::Status::Error("the stored path \"" + shown + "\" holds a drive colon");
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = path.find_first_of("/\\", start);
        const std::string_view element = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (element == "..")
            return Ve::Status::Error("the stored path \"" + shown + "\" leaves its folder");
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return Ve::Status::Ok();
}

void RecordWriter::Int32(int32_t value)
{
    AppendLittleEndian(m_bytes, value);
}

void RecordWriter::UInt32(uint32_t value)
{
    AppendLittleEndian(m_bytes, value);
}

void RecordWriter::String(std::string_view value)
{
    Int32(static_cast<int32_t>(value.size()));
    m_bytes.append(value.data(), value.size());
}

Ve::Status RecordWriter::Count(size_t count)
{
    if (count > size_t(std::numeric_limits<int32_t>::max()))
        return Ve::Status::Error("too many items for a record file");
    Int32(static_cast<int32_t>(count));
    return Ve::Status::Ok();
}

Ve::Status RecordReader::ShortOf(const char* field, size_t wanted) const
{
    return Ve::Status::Error(std::string("the file ends inside ") + field + " at byte " +
                             std::to_string(m_position) + " (" + std::to_string(wanted) +
                             " bytes wanted, " + std::to_string(Remaining()) + " left)");
}

Ve::Status RecordReader::Int32(int32_t& value, const char* field)
{
    if (Remaining() < sizeof value)
        return ShortOf(field, sizeof value);
    std::memcpy(&value, m_data + m_position, sizeof value);
    m_position += sizeof value;
    return Ve::Status::Ok();
}

Ve::Status RecordReader::UInt32(uint32_t& value, const char* field)
{
    if (Remaining() < sizeof value)
        return ShortOf(field, sizeof value);
    std::memcpy(&value, m_data + m_position, sizeof value);
    m_position += sizeof value;
    return Ve::Status::Ok();
}

Ve::Status RecordReader::String(std::string& value, const char* field)
{
    int32_t length = 0;
    if (Ve::Status read = Int32(length, field); !read)
        return read;
    if (length < 0)
        return Ve::Status::Error(std::string("the length of ") + field + " before byte " +
                                 std::to_string(m_position) + " is negative (" +
                                 std::to_string(length) + ")");
    if (size_t(length) > Remaining())
        return ShortOf(field, size_t(length));
    value.assign(m_data + m_position, size_t(length));
    m_position += size_t(length);
    return Ve::Status::Ok();
}

Ve::Status RecordReader::Count(size_t& count, size_t minimumItemBytes, const char* field)
{
    int32_t stored = 0;
    if (Ve::Status read = Int32(stored, field); !read)
        return read;
    if (stored < 0)
        return Ve::Status::Error(std::string("the ") + field + " before byte " +
                                 std::to_string(m_position) + " is negative (" +
                                 std::to_string(stored) + ")");
    if (minimumItemBytes > 0 && size_t(stored) > Remaining() / minimumItemBytes)
        return Ve::Status::Error(std::string("the ") + field + " " + std::to_string(stored) +
                                 " before byte " + std::to_string(m_position) +
                                 " is more than the " + std::to_string(Remaining()) +
                                 " bytes left can hold");
    count = size_t(stored);
    return Ve::Status::Ok();
}

fs::path LibraryFile::Absolute() const
{
    return Qe::FileSystem::GetAbsolutePath(m_relative, Qe::Location::ProgramData);
}

bool LibraryFile::Exists() const
{
    std::error_code error;
    return fs::is_regular_file(Absolute(), error);
}

Ve::Result<std::string> LibraryFile::Read() const
{
    const fs::path path = Absolute();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Ve::Status::Error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return Ve::Status::Error("cannot read " + path.string());
    return text.str();
}

Ve::Status LibraryFile::MoveDamagedAside(const fs::path& target)
{
    std::error_code error;
    if (!fs::exists(target, error))
        return Ve::Status::Ok();
    for (int number = 1; number < 1000; ++number)
    {
        fs::path kept = target;
        kept += number == 1 ? ".damaged" : ".damaged" + std::to_string(number);
        if (fs::exists(kept, error))
            continue;
        fs::rename(target, kept, error);
        if (error)
            return Ve::Status::Error("cannot keep the damaged " + target.string() + " as " +
                                     kept.string() + ": " + error.message());
        Print(LogLevel::Warning, "The library file %s that could not be read is kept as %s.",
              target.string().c_str(), kept.string().c_str());
        return Ve::Status::Ok();
    }
    return Ve::Status::Error("no free name to keep the damaged " + target.string() + " under");
}

Ve::Status LibraryFile::Write(std::string_view bytes)
{
    const fs::path target = Absolute();
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error)
        return Ve::Status::Error("cannot make the folder " + target.parent_path().string() + ": " +
                                 error.message());
    if (m_damaged)
    {
        if (Ve::Status kept = MoveDamagedAside(target); !kept)
            return kept;
        m_damaged = false;
    }
    // A temporary name of this write alone: two library objects of one file may save at
    // once.
    if (Ve::Status written =
            Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), bytes);
        !written)
        return Ve::Status::Error("cannot write " + target.string() + ": " + written.Reason());
    Qe::FileSystem::GrantAllUsersFilePermission(target);
    return Ve::Status::Ok();
}
} // namespace DataLibraries
