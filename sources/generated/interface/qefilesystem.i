// sources/qeframework/qefilesystem: file handles, the roots of the file system
// and the questions asked about files.

%{
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/Location.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/IFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
%}

%include "qeframework/qefilesystem/Location.h"

// Only the open modes of the file interface: files are reached through handles.
%ignore Qe::IFile::GetPointerConst;
%ignore Qe::IFile::GetPointer;
%ignore Qe::IFile::Read;
%ignore Qe::IFile::Write;
%include "qeframework/qefilesystem/file/IFile.h"

// Handles: raw buffers and output parameters are not offered; bytes go through
// ReadBytes and WriteBytes (Python bytes).
%ignore Qe::FileHandle::FileHandle(std::unique_ptr<IFile>, std::filesystem::path);
%ignore Qe::FileHandle::Read;
%ignore Qe::FileHandle::Write;
%ignore Qe::FileHandle::GetPointer;
%ignore Qe::FileHandle::GetPointerConst;
%ignore Qe::FileHandle::GetFile;
%ignore Qe::FileHandle::ReadBool;
%ignore Qe::FileHandle::ReadByte;
%ignore Qe::FileHandle::ReadInt16;
%ignore Qe::FileHandle::ReadUInt16;
%ignore Qe::FileHandle::ReadInt;
%ignore Qe::FileHandle::ReadUInt;
%ignore Qe::FileHandle::ReadInt64;
%ignore Qe::FileHandle::ReadUInt64;
%ignore Qe::FileHandle::ReadFloat;
%ignore Qe::FileHandle::ReadDouble;
%ignore Qe::FileHandle::ReadString;
%ignore Qe::FileHandle::WriteCompressed;
%ignore Qe::FileHandle::ReadCompressed;
%include "qeframework/qefilesystem/file/FileHandle.h"

%extend Qe::FileHandle
{
    // Up to `count` bytes from the current position; fewer at the end of the file.
    std::string ReadBytes(size_t count) const
    {
        const size_t size = $self->GetSize();
        const size_t position = $self->Tell();
        if (position <= size && count > size - position)
        {
            count = size - position;
        }
        std::string bytes(count, '\0');
        size_t read = 0;
        $self->Read(bytes.data(), count, &read);
        bytes.resize(read);
        return bytes;
    }
    // True when every byte was written.
    bool WriteBytes(const std::string& value)
    {
        return $self->Write(value.data(), value.size());
    }
}

// Paths are taken as std::filesystem::path; the text forms are the same calls.
%ignore Qe::FileSystem::OpenFile(const std::string&);
%ignore Qe::FileSystem::OpenFile(const std::string&, IFile::MODE);
%ignore Qe::FileSystem::OpenFile(const std::string&, IFile::MODE, Location::Type);
%ignore Qe::FileSystem::OpenFile(const char*);
%ignore Qe::FileSystem::OpenFile(const char*, IFile::MODE);
%ignore Qe::FileSystem::OpenFile(const char*, IFile::MODE, Location::Type);
%ignore Qe::FileSystem::GetFileList;
%ignore Qe::FileSystem::GetTimes;
%ignore Qe::FileSystem::CFile;
%shared_ptr(Qe::ZipReader)
%include "qeframework/qefilesystem/FileSystem.h"
