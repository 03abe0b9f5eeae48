#pragma once
#include "common/Result.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace Platform
{
// Replaces the file `target` by `bytes` so that a crash or a full disk leaves
// either the old content or the new one whole, never a mix: the bytes go to
// `temp` (which must lie in the same folder), are flushed to the disk, and
// `temp` is then renamed over `target`; the folder entry is flushed as well.
// On failure (the system's error, its errno in Code()) `temp` is removed and
// `target` left as it was. The new file is made with `mode` (less the umask): 0600
// keeps it to its owner.
Ve::Status ReplaceFileDurably(const std::filesystem::path& target,
                              const std::filesystem::path& temp, std::string_view bytes,
                              unsigned mode = 0666);

// The same with content that comes in pieces (an archive entry larger than memory should
// hold): `produce` hands every piece to the writer it is given, in order, and its failure
// leaves `target` as it was.
using PieceWriter = std::function<Ve::Status(const void* bytes, size_t length)>;
Ve::Status ReplaceFileDurably(const std::filesystem::path& target,
                              const std::filesystem::path& temp,
                              const std::function<Ve::Status(const PieceWriter&)>& produce,
                              unsigned mode = 0666);

// Flushes the folder's entries, so that a rename into it survives a power cut.
void SyncFolder(const std::filesystem::path& folder);

// A hidden name in the target's folder that no other write of this process uses, for
// the file that is renamed to `target` once complete (so that a failed write never
// leaves a file under the target's name).
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// The process that wrote a temporary of TempPathBeside (".<name>.<pid>-<n>.part"), or 0
// when fileName (a name without folder) is not one.
long TemporaryWriter(const std::string& fileName);
// The name of the file such a temporary was to become ("note.mp3" of
// ".note.mp3.<pid>-<n>.part"), or "" when fileName is not one.
std::string TemporaryTarget(const std::string& fileName);
// True when fileName is such a temporary, of whichever process.
bool IsTemporaryName(const std::string& fileName);
// True when the process of that id has ended (one that cannot be signalled for want of
// permission is running); never for 0 or this process.
bool IsEndedWriter(long writer);
// Removes the temporaries in `folder` (not below it) whose writers have ended: what a
// write interrupted by a crash leaves. Those of running processes stay. Their number.
size_t RemoveTemporariesOfEndedWriters(const std::filesystem::path& folder);
} // namespace Platform
