#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/Location.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Qe
{
class ZipReader;
using ZipReaderPtr = std::shared_ptr<ZipReader>;

// Files by relative path against the well-known roots of Qe::Location, and the
// small questions the engine asks about files. The root Resources is virtual: the
// archives registered with AddArchive (searched first, in registration order),
// then the folders registered with AddResourcesSearchPath. Registration happens
// at start-up, before other threads open resources; it takes no lock.
//
// Missing files come back as results (an invalid handle, false, an empty path);
// real file-system errors (a folder that cannot be created, permission denied)
// throw std::filesystem::filesystem_error where noted.
//
//   Qe::FileHandle shader = Qe::FileSystem::OpenFile("shaders/volume.frag");
//   Qe::FileHandle log = Qe::FileSystem::OpenFile("logs/run.txt", Qe::IFile::FILE_WRITE,
//                                                 Qe::Location::LocalAppData);
class VE_API FileSystem
{
public:
    using CFile = Qe::CFile;

    // Resources: the first archive entry or search-path candidate that exists (the
    // mode is ignored for archive entries); WorkingDir: the path as given. Other
    // roots: the file under the root's product folder, creating the missing
    // folders on the way (may throw); a name without an extension is made sure to
    // exist as a folder, so opening such a name for writing throws.
    static FileHandle OpenFile(const std::filesystem::path& path,
                               IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    // Narrow paths are UTF-8.
    static FileHandle OpenFile(const std::string& path, IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    static FileHandle OpenFile(const char* path, IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    // Resources, then WorkingDir, then LocalAppData (whatever that gives).
    static FileHandle OpenFileAuto(const std::filesystem::path& path,
                                   IFile::MODE mode = IFile::FILE_READ);

    static void AddArchive(ZipReaderPtr archive);
    static void AddResourcesSearchPath(const std::filesystem::path& path);

    // The root's system folder, without the product folder; "." when the system
    // cannot tell it. Empty for Resources and WorkingDir.
    static std::filesystem::path GetLocationRoot(Location::Type location);

    // Absolute paths come back unchanged. WorkingDir: made absolute when it
    // exists, else empty; Resources: unchanged when an archive holds it, else the
    // first search-path candidate that exists, else empty; other roots: the path
    // under the root's product folder, whether it exists or not.
    static std::filesystem::path GetAbsolutePath(const std::filesystem::path& path,
                                                 Location::Type location);

    static bool IsFile(const std::filesystem::path& path,
                       Location::Type location = Location::Resources);
    static bool IsDirectory(const std::filesystem::path& path,
                            Location::Type location = Location::Resources);
    // A file of at least one byte (archive entries included).
    static bool IsNonEmptyFile(const std::filesystem::path& path,
                               Location::Type location = Location::Resources);
    // The file's content is present on this machine.
    static bool IsLocal(const std::filesystem::path& path,
                        Location::Type location = Location::Resources);
    // True while another writer holds the file open, and for a file that is not there.
    static bool IsBeingWritten(const std::filesystem::path& path);

    // A file's bytes, or a folder's files recursively; nothing when the source is
    // neither. The destination folder of a folder copy is made relative to the
    // working folder.
    static void Copy(const std::filesystem::path& source, Location::Type sourceLocation,
                     const std::filesystem::path& destination,
                     Location::Type destinationLocation = Location::WorkingDir);
    // A folder goes with its content. Nothing for Resources. May throw.
    static void Delete(const std::filesystem::path& path, Location::Type location);
    // False for Resources, a missing source and any error.
    static bool Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                       Location::Type location);
    // Creates one folder whose parent exists (throws when it does not); false when
    // the folder was there already.
    static bool MkDir(const std::filesystem::path& path);

    // Appends the names in the pattern's folder that match its last component
    // (WildCmp): from disk (leaving out files still open for writing), else the
    // first archive holding that folder, else the first search path holding it.
    // sortByCreationTime orders the whole list, oldest first. False when the
    // folder is found nowhere.
    static bool GetFileList(const std::string& pattern, std::vector<std::string>& list,
                            bool sortByCreationTime = false);

    // All three receive the last-write time (seconds since 1970); an archive's
    // entries answer with the archive file's time. Unchanged when the path is
    // found nowhere.
    static void GetTimes(const std::filesystem::path& path, std::time_t& t1, std::time_t& t2,
                         std::time_t& t3);

    // Now as "YYYY-MM-DD_hh-mm-ss", local time and UTC.
    static std::string GenDateTimeSecStr();
    static std::string GenDateTimeSecStrGMT();

    static std::string GetNativePathString(const std::filesystem::path& path);
    // The parent followed by a separator; a separator alone without a parent.
    static std::string GetNativeParentPathString(const std::filesystem::path& path);
    // From zero-terminated UTF-8; throws std::range_error for malformed bytes.
    static std::filesystem::path GetPathFromBytes(const char* utf8);

    // Lets every user read and write the file (errors are ignored).
    static void GrantAllUsersFilePermission(const std::filesystem::path& path);

    // Logs the system folders of the roots.
    static void DumpSystemPaths();

private:
    // The root's folder followed by the product folder.
    static std::filesystem::path GetLocationFolder(Location::Type location);

    // Tests give one case a resource root of its own and hand the process's back after
    // it (tests/support/ScopedResources.h).
    friend struct FileSystemTestAccess;
    static void SwapResources(std::vector<std::filesystem::path>& searchPaths,
                              std::vector<ZipReaderPtr>& archives);
};
} // namespace Qe
