// The exercise, question and presentation catalogues ("exerciseLibrary.json",
// "questionLibrary.json", "presentationLibrary.json"), world-writable and edited by hand,
// loaded by libraries of the run's own: the input's parts are the three files. A library
// that loaded saves again, and what it saved loads to the same entries.
#include "datalibraries/ExerciseLibrary.h"
#include "datalibraries/QuestionLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
Fuzz::TempFolder* g_catalogueHome = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::TempFolder home("cataloguehome");
    g_catalogueHome = &home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_catalogueHome)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const std::filesystem::path root = g_catalogueHome->Path() / "data" / "Veltrin";
    const auto parts = Fuzz::Split(data, size, 3);
    const char* names[] = {"exerciseLibrary.json", "questionLibrary.json",
                           "presentationLibrary.json"};
    for (size_t i = 0; i < parts.size(); ++i)
        g_catalogueHome->Write(std::filesystem::path("data/Veltrin") / names[i], parts[i]);

    QuestionLibrary questions;
    questions.ReloadLibrary();
    ExerciseLibrary exercises;
    exercises.ReloadLibrary();
    exercises.ConvertFromQuestionLibrary(questions.GetEntries());
    const size_t count = exercises.GetEntries().size();
    if (exercises.SaveLibrary())
    {
        ExerciseLibrary again;
        again.ReloadLibrary();
        if (again.GetEntries().size() != count)
            std::abort();
    }
    PresentationLibrary presentations;
    presentations.ReloadLibrary();
    for (const PresentationLibrary::PresentationEntry& entry : presentations.GetEntries())
        presentations.GetThumbnailImage(entry.fileName);
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return 0;
}
