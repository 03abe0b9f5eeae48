#pragma once

#include <filesystem>

// Where the tests find the source tree's files and what the build authors. The
// absolute locations are compiled into one support object only: the test objects
// themselves carry paths relative to the tree, so that every clone of the repository
// shares their compiler cache entries.
namespace VeTest
{
const std::filesystem::path& ProjectDir();
// Fonts, palettes, shader variants and models made by the build (tools/authordata).
const std::filesystem::path& GeneratedDataDir();
// The build's resource archive, "data.qe" (tools/packdata).
const std::filesystem::path& DataArchive();
// A library with one thread-local block of 32 bytes ("VeTlsProbeBlock" returns it), which
// glibc allocates on the heap for every thread that touches it (TlsProbe.c).
const std::filesystem::path& TlsProbeLibrary();
} // namespace VeTest

#define VE_PROJECT_DIR (::VeTest::ProjectDir())
#define VE_GENERATED_DATA_DIR (::VeTest::GeneratedDataDir())
#define VE_DATA_ARCHIVE (::VeTest::DataArchive())
// The mirror folder of the module whose tests include this (set per test program).
#define VE_TEST_SOURCE_DIR (::VeTest::ProjectDir() / VE_TEST_SUBDIR)
