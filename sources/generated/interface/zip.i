// sources/qeframework/qefilesystem/zip: ZIP archives. Readers are shared (the
// resource registry keeps them); a writer writes its central directory when it is
// destroyed (Python: when the last reference goes; C#: Dispose).

%{
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
%}

%template(StringIntMap) std::map<std::string, int>;

%rename(ZipDirectory) Qe::ZipReader::Directory;
%ignore Qe::ZipReader::OpenFile(const char*) const;
// The engine's own: entries streamed to a callable, the importers' size check and report.
%ignore Qe::ZipReader::ReadEntry;
%ignore Qe::ZipReader::CheckUnpackedSize;
%ignore Qe::ZipReader::UnzipReport;
%ignore Qe::ZipReader::UnzipTo(const std::filesystem::path&, Existing) const;
%include "qeframework/qefilesystem/zip/ZipReader.h"
%template(ZipDirectoryMap) std::map<std::string, Qe::ZipReader::Directory>;

%ignore Qe::ZipWriter::AddFile(const char*, FileHandle, int);
%ignore Qe::ZipWriter::AddFile(const char*, FileHandle, int, bool);
%ignore Qe::ZipWriter::AddFile(const std::string&, FileHandle, int);
%ignore Qe::ZipWriter::AddFile(const std::string&, FileHandle, int, bool);
%include "qeframework/qefilesystem/zip/ZipWriter.h"
