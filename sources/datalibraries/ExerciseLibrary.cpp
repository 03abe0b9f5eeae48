#include "datalibraries/ExerciseLibrary.h"

#include "datalibraries/JsonDocuments.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "logging/Print.h"

#include <algorithm>
#include <exception>

const std::vector<std::string> k_exerciseTypeNames = {
    "Menu",           "Multiple Choice", "Controller", "Prompt", "Surface Selection",
    "Tool Selection", "Label Dragging",  "Voice"};

namespace
{
const char* const kExerciseLibraryVersion = "1.0";
const char* const kConvertedQuestionsKey = "ConvertedQuestions";

struct LoadedExercises
{
    std::vector<ExerciseLibrary::ExerciseEntry> entries;
    std::set<std::string> convertedQuestions;
};

Ve::Result<LoadedExercises> ParseExercises(const std::string& text)
{
    Ve::Result<Json::Value> parsed = DataLibraries::ParseCatalogue(text, kExerciseLibraryVersion);
    if (!parsed)
        return parsed.GetStatus();
    const Json::Value& root = *parsed;
    LoadedExercises loaded;
    for (int32_t type = 0; type < IExercise::NumberOfExerciseTypes; ++type)
    {
        const std::string& name = k_exerciseTypeNames[size_t(type)];
        const Json::Value& section = root[name];
        if (section.isNull())
            continue;
        if (!section.isObject())
        {
            VE_LOG_WARNING("Exercise library: the section \"%s\" is no object; it is skipped",
                           name.c_str());
            continue;
        }
        for (const std::string& title : section.getMemberNames())
        {
            IExercisePtr exercise = CreateExercise(type);
            bool read = false;
            try
            {
                read = exercise->LoadFromJson(section[title]);
            }
            catch (const std::exception& e)
            {
                VE_LOG_WARNING("Exercise library: %s", e.what());
            }
            if (read)
                loaded.entries.push_back({title, exercise});
            else
                VE_LOG_WARNING("Exercise library: the %s exercise \"%s\" is not read", name.c_str(),
                               title.c_str());
        }
    }
    for (const Json::Value& title : root[kConvertedQuestionsKey])
        if (title.isString())
            loaded.convertedQuestions.insert(title.asString());
    return loaded;
}
} // namespace

void ExerciseLibrary::ReloadLibrary()
{
    m_entries.clear();
    m_convertedQuestions.clear();
    m_fileUnread = false;
    if (!m_file.Exists())
        return;
    Ve::Result<LoadedExercises> loaded = m_file.Load(ParseExercises);
    m_fileUnread = !loaded;
    if (!loaded)
    {
        VE_LOG_ERROR("The exercise library %s is not read: %s", m_file.Absolute().c_str(),
                     loaded.Reason().c_str());
        return;
    }
    m_entries = std::move(loaded->entries);
    m_convertedQuestions = std::move(loaded->convertedQuestions);
}

bool ExerciseLibrary::SaveLibrary()
{
    Json::Value root(Json::objectValue);
    root["Version"] = kExerciseLibraryVersion;
    for (const ExerciseEntry& entry : m_entries)
    {
        if (!entry.exercise)
            continue;
        const int32_t type = entry.exercise->GetExerciseType();
        if (type < 0 || type >= IExercise::NumberOfExerciseTypes)
            continue;
        root[k_exerciseTypeNames[size_t(type)]][entry.title] = entry.exercise->GetAsJson();
    }
    if (!m_convertedQuestions.empty())
    {
        Json::Value& titles = root[kConvertedQuestionsKey];
        titles = Json::Value(Json::arrayValue);
        for (const std::string& title : m_convertedQuestions)
            titles.append(title);
    }
    const bool saved = DataLibraries::WriteCatalogue(m_file, root, "exercise library");
    // Once the user's change is written (the unread file kept aside), questions may follow.
    m_fileUnread = m_fileUnread && !saved;
    return saved;
}

void ExerciseLibrary::AddEntry(const ExerciseEntry& entry)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const ExerciseEntry& e) { return e.title == entry.title; });
    if (found == m_entries.end())
        m_entries.push_back(entry);
    else
        found->exercise = entry.exercise;
    SaveLibrary();
}

void ExerciseLibrary::AddEntry(const std::string& title, IExercisePtr exercise)
{
    AddEntry(ExerciseEntry{title, std::move(exercise)});
}

void ExerciseLibrary::RemoveEntry(const std::string& title)
{
    std::erase_if(m_entries, [&](const ExerciseEntry& e) { return e.title == title; });
    SaveLibrary();
}

bool ExerciseLibrary::HasEntry(const std::string& title) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const ExerciseEntry& e) { return e.title == title; });
}

void ExerciseLibrary::ConvertFromQuestionLibrary(
    const std::vector<QuestionLibrary::QuestionEntry>& questions)
{
    if (m_fileUnread)
    {
        VE_LOG_WARNING("The questions are not taken over while the exercise library's file "
                       "cannot be read");
        return;
    }
    bool changed = false;
    for (const QuestionLibrary::QuestionEntry& question : questions)
    {
        if (m_convertedQuestions.count(question.title))
            continue;
        // A question whose title is taken is not converted, and stays so once that
        // exercise is removed.
        m_convertedQuestions.insert(question.title);
        changed = true;
        if (HasEntry(question.title))
            continue;
        const std::string answer =
            question.correctAnswers.empty() ? std::string() : question.correctAnswers.front();
        m_entries.push_back({question.title, std::make_shared<MultipleChoiceExercise>(
                                                 nullptr, question.question, "", 1,
                                                 question.possibleAnswers, answer)});
    }
    if (changed)
        SaveLibrary();
}
