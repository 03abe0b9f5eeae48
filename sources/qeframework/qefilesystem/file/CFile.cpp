#include "qeframework/qefilesystem/file/CFile.h"

#include <sys/types.h>

namespace Qe
{
CFile::CFile(const std::filesystem::path& path, MODE mode)
{
    Open(path, mode);
}

CFile::~CFile()
{
    if (m_file)
    {
        std::fclose(m_file);
    }
}

const char* CFile::ModeString(MODE mode)
{
    switch (mode)
    {
    case FILE_READ:
        return "rb";
    case FILE_WRITE:
        return "wb";
    case FILE_APPEND:
        return "ab";
    case FILE_APPEND_PLUS:
        return "a+b";
    case FILE_READ_UPDATE:
        return "r+b";
    case FILE_WRITE_UPDATE:
    case FILE_APPEND_UPDATE:
        return "w+b";
    }
    return "";
}

bool CFile::Open(const std::filesystem::path& path, MODE mode)
{
    if (m_file)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
    const char* modeString = ModeString(mode);
    if (*modeString == '\0')
    {
        return false;
    }
    m_file = std::fopen(path.c_str(), modeString);
    return m_file != nullptr;
}

void CFile::Seek(size_t position) const
{
    if (m_file)
    {
        fseeko(m_file, static_cast<off_t>(position), SEEK_SET);
    }
}

size_t CFile::Tell() const
{
    if (!m_file)
    {
        return 0;
    }
    const off_t position = ftello(m_file);
    return position < 0 ? 0 : static_cast<size_t>(position);
}

size_t CFile::GetSize() const
{
    if (!m_file)
    {
        return 0;
    }
    const off_t position = ftello(m_file);
    fseeko(m_file, 0, SEEK_END);
    const off_t end = ftello(m_file);
    fseeko(m_file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<size_t>(end);
}

bool CFile::Read(char* destination, size_t length, size_t* count) const
{
    const size_t read = m_file ? std::fread(destination, 1, length, m_file) : 0;
    if (count)
    {
        *count = read;
    }
    return read == length;
}

bool CFile::Write(const wchar_t* data, size_t length)
{
    return Write(reinterpret_cast<const char*>(data), length);
}

bool CFile::Write(const char* data, size_t length)
{
    if (!m_file)
    {
        return false;
    }
    if (length == 0)
    {
        return true; // fwrite may not be handed a null buffer, even for no bytes
    }
    return std::fwrite(data, 1, length, m_file) == length;
}

void CFile::Flush()
{
    if (m_file)
    {
        std::fflush(m_file);
    }
}
} // namespace Qe
