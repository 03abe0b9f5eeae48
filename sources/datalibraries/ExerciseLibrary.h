#pragma once
#include "common/VeApi.h"
#include "datalibraries/QuestionLibrary.h"
#include "datalibraries/detail/LibraryFiles.h"
#include "foundation/learningmodules/IExercise.h"

#include <set>
#include <string>
#include <vector>

// The names of the exercise types in type-code order; each names its section of the
// exercise library's file.
VE_API extern const std::vector<std::string> k_exerciseTypeNames;

// The catalogue of reusable exercises, "exerciseLibrary.json" in the ProgramData root:
// {"Version": "1.0", "<type name>": {"<title>": <the exercise's JSON>}}, and the titles of
// the questions already taken over from the question library under "ConvertedQuestions",
// so that a question becomes an exercise once and stays gone once that is removed. After a
// load the entries are grouped by type and sorted by title within a type. Titles are
// compared byte for byte; where one repeats, AddEntry replaces the first. Every change is
// saved at once by the durable replace. A file that cannot be read, is no catalogue or is
// of another version loads nothing with the reason logged and is kept: it is set aside as
// "<name>.damaged" before the next change is saved. Entries that do not load are skipped
// with a log line.
class VE_API ExerciseLibrary
{
public:
    struct ExerciseEntry
    {
        std::string title;
        IExercisePtr exercise;
    };

    ExerciseLibrary() = default;

    // Replaces the entries by the file's; nothing is written.
    void ReloadLibrary();
    // False, with the reason logged, when the file could not be written.
    bool SaveLibrary();
    void AddEntry(const ExerciseEntry& entry);
    void AddEntry(const std::string& title, IExercisePtr exercise);
    // Removes every entry of the title; saves.
    void RemoveEntry(const std::string& title);
    bool HasEntry(const std::string& title) const;
    std::vector<ExerciseEntry>& GetEntries() { return m_entries; }
    const std::vector<std::string>& GetExerciseTypeNames() const { return k_exerciseTypeNames; }
    // Adds a multiple-choice exercise for each question not taken over before whose title is
    // no entry (the first correct answer is its answer, none gives an empty one); each
    // question is taken over once. Saves when a question was taken over. Nothing is taken
    // over while the library's file could not be read, so that it is not set aside unasked.
    void ConvertFromQuestionLibrary(const std::vector<QuestionLibrary::QuestionEntry>& questions);

private:
    std::vector<ExerciseEntry> m_entries;
    std::set<std::string> m_convertedQuestions;
    bool m_fileUnread = false;
    DataLibraries::LibraryFile m_file{"exerciseLibrary.json"};
};

using ExerciseLibraryList = std::vector<ExerciseLibrary::ExerciseEntry>;
