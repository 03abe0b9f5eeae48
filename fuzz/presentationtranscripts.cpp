// The transcriptions the speech runner writes for a presentation's narrations (one JSON file
// each), merged onto the presentation's timeline: members of wrong types, gaps in the
// numbering, other JSON values and bytes that are no JSON are read without harm.
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "presentations/NeutralPresentationServices.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/FuzzSupport.h"
#include "taskmanager/TaskManager.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
class TranscriptServices final : public NeutralPresentationServices
{
public:
    bool TranscribeFile(const std::string&, const std::string& output) override
    {
        const std::string_view part =
            parts.empty() ? std::string_view() : parts[next++ % parts.size()];
        std::ofstream(output, std::ios::binary).write(part.data(), std::streamsize(part.size()));
        return true;
    }
    std::vector<std::string_view> parts;
    size_t next = 0;
};

Qe::FileHandle Bytes(const std::string& text)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(text.data(), text.size());
    file.Seek(0);
    return file;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("XDG_DATA_HOME", (Fuzz::ProcessFolder() / "data").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("data");
    PresentationFile presentation;
    presentation.header.formatVersion = 5;
    presentation.header.title = "Fuzz";
    for (int n = 0; n < 3; ++n)
    {
        PresentationFile::Narration narration;
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        narration.narrationName = "n" + std::to_string(n);
#pragma GCC diagnostic pop
        narration.narrationDurationSeconds = 10 * n;
        narration.narrationAudioTrack = Bytes("ID3");
        presentation.narrations.push_back(narration);
    }
    const std::filesystem::path path =
        Qe::FileSystem::GetAbsolutePath("presentation/Fuzz.vep", Qe::Location::ProgramData);
    if (!PresentationWriters::WritePresentationFileTo(presentation, path))
        std::abort();
    TranscriptServices services;
    services.parts = Fuzz::Split(data, size, 3);
    PresentationManager manager(&services);
    manager.GenerateSubtitles("presentation/Fuzz.vep");
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    return 0;
}
