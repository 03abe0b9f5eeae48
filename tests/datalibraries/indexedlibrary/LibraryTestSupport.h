#pragma once
#include "qeframework/qefilesystem/FileSystemTestUtil.h"

#include <filesystem>

// What the tests of the folder catalogues share: the file-system tests' sandbox and file
// helpers, and where the ProgramData root lies in the sandboxed home.
namespace LibraryTest
{
namespace fs = std::filesystem;
using FsTest::ReadFile;
using FsTest::ScopedEnv;
using FsTest::WriteFile;

class ScopedHome : public FsTest::ScopedHome
{
public:
    // The sandbox's temporary folder exists, for the temporary folders made inside it.
    ScopedHome() { fs::create_directories(Path() / "temp"); }
    fs::path Root() const { return Path() / "data" / "Veltrin"; }
};
} // namespace LibraryTest
