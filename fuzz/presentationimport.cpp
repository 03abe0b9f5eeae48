// A ZIP archive of presentations and projects imported into a presentation library of the
// run's own: whatever the archive holds, nothing may be written outside its folder beside
// the archive and the library's folder, and every listed file must lie in the library.
#include "datalibraries/presentation/PresentationLibrary.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
Fuzz::TempFolder* g_importHome = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::TempFolder home("presentationimporthome");
    g_importHome = &home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_importHome)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const std::filesystem::path shelf = g_importHome->Path() / "shelf";
    g_importHome->Write("shelf/bundle.zip",
                        std::string_view(reinterpret_cast<const char*>(data), size));
    {
        PresentationLibrary library;
        library.ReloadLibrary();
        library.ImportPresentation((shelf / "bundle.zip").string());
        for (const PresentationLibrary::PresentationEntry& entry : library.GetEntries())
            if (entry.fileName.find('/') != std::string::npos || entry.fileName == "..")
                std::abort();
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shelf, error))
    {
        const std::string name = entry.path().filename().string();
        if (name != "bundle.zip" && name != "bundle")
            std::abort();
    }
    std::filesystem::remove_all(shelf, error);
    std::filesystem::remove_all(g_importHome->Path() / "data", error);
    return 0;
}
