#pragma once
#include "common/VeApi.h"
#include "datalibraries/detail/LibraryFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// The older catalogue of quiz questions, "questionLibrary.json" in the ProgramData root:
// {"Questions": [{"Title", "Question", "QuestionType", "PossibleAnswers",
// "CorrectAnswers"}] (null when empty), "Version": "1.0"}. Titles are the keys, compared
// byte for byte; where one repeats, updates act on the first. Every change is saved at
// once by the durable replace. A file that cannot be read, is no catalogue or is of
// another version loads nothing with the reason logged and is kept: it is set aside as
// "<name>.damaged" before the next change is saved. Members of the wrong JSON type are
// skipped with a log line.
class VE_API QuestionLibrary
{
public:
    struct QuestionEntry
    {
        int32_t questionType = 0;
        std::string title;
        std::string question;
        std::vector<std::string> possibleAnswers;
        std::vector<std::string> correctAnswers;
    };

    QuestionLibrary() = default;

    // Replaces the entries by the file's; nothing is written.
    void ReloadLibrary();
    // False, with the reason logged, when the file could not be written.
    bool SaveLibrary();
    // Updates the first entry of the title (it keeps its place) or appends one; saves.
    void AddEntry(const QuestionEntry& entry);
    void AddEntry(const std::string& title, const std::string& question, int32_t questionType,
                  const std::vector<std::string>& possibleAnswers,
                  const std::vector<std::string>& correctAnswers);
    // Removes every entry of the title; saves.
    void RemoveEntry(const std::string& title);
    // Deletes the file and empties the library.
    void DeleteLibrary();
    std::vector<QuestionEntry>& GetEntries() { return m_entries; }

private:
    std::vector<QuestionEntry> m_entries;
    DataLibraries::LibraryFile m_file{"questionLibrary.json"};
};

using QuestionLibraryList = std::vector<QuestionLibrary::QuestionEntry>;
