#pragma once
#include "qeframework/qefilesystem/zip/ZipReader.h"

#include <filesystem>
#include <string>

namespace Qe
{
// The password of the resource archive data.qe: the environment variable
// VELTRIN_ARCHIVE_PASSWORD when it is set and not empty, else the build's default
// (the setting VE_ARCHIVE_PASSWORD). Never log it.
std::string GetResourceArchivePassword();
// The build's default alone, which the build packs data.qe with.
std::string GetDefaultResourceArchivePassword();

// Opens "data.qe" from the parent of the working folder ("../data.qe"), the
// working folder, or the folder two levels above the host executable (the parent
// of its folder), in that order (nothing is looked up beside the library), and
// registers it with Qe::FileSystem::AddArchive so that resources are looked up in
// it first. When
// none is found, reports "Missing data.qe. ..." through VEASSERT and registers
// the (invalid) reader all the same. Called once at start-up, before other
// threads open resources. Returns the registered reader.
ZipReaderPtr OpenResourceArchive();
// Where OpenResourceArchive finds "data.qe" (the same places in the same order), or an
// empty path when it is in none of them; nothing is opened or registered.
std::filesystem::path FindResourceArchive();
} // namespace Qe
