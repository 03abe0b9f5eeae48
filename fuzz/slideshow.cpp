// A ".veSlides" slide-show archive from another installation, imported into a supplemental
// library of the run's own: whatever the archive holds, nothing may be written outside the
// show's folder, and every registered path must lie inside it.
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
Fuzz::TempFolder* g_home = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::TempFolder home("slideshowhome");
    g_home = &home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_home)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const Fuzz::TempFile archive(data, size, "show.veSlides");
    SupplementalLibrary library;
    for (const std::filesystem::path& path : library.ImportSlideShow(archive.Path()))
        if (*path.begin() != "supplemental" || path.lexically_normal() != path)
            std::abort();
    // Only the show's folder and the library file may have appeared.
    const std::filesystem::path root = g_home->Path() / "data" / "Veltrin";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
    {
        const std::string name = entry.path().filename().string();
        if (name != "supplemental" && name.rfind("supplementalLibrary.json", 0) != 0)
            std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(root / "supplemental", error))
        if (entry.path().filename() != "show")
            std::abort();
    std::filesystem::remove_all(root, error);
    return 0;
}
