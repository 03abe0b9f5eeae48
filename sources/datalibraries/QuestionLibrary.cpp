#include "datalibraries/QuestionLibrary.h"

#include "datalibraries/JsonDocuments.h"
#include "logging/Print.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
const char* const kQuestionLibraryVersion = "1.0";

std::vector<std::string> QuestionTexts(const Json::Value& question, const char* key)
{
    std::vector<std::string> texts;
    if (!question.isMember(key) || question[key].isNull())
        return texts;
    if (!question[key].isArray())
    {
        VE_LOG_WARNING("Question library: \"%s\" is not a list; it is left empty", key);
        return texts;
    }
    for (const Json::Value& text : question[key])
    {
        if (text.isString())
            texts.push_back(text.asString());
        else
            VE_LOG_WARNING("Question library: an element of \"%s\" is not a text; it is skipped",
                           key);
    }
    return texts;
}

std::string QuestionText(const Json::Value& question, const char* key)
{
    if (!question.isMember(key) || question[key].isNull())
        return std::string();
    if (!question[key].isString())
    {
        VE_LOG_WARNING("Question library: \"%s\" is not a text; it is left empty", key);
        return std::string();
    }
    return question[key].asString();
}

Ve::Result<std::vector<QuestionLibrary::QuestionEntry>> ParseQuestions(const std::string& text)
{
    Ve::Result<Json::Value> parsed = DataLibraries::ParseCatalogue(text, kQuestionLibraryVersion);
    if (!parsed)
        return parsed.GetStatus();
    const Json::Value& root = *parsed;
    const Json::Value& questions = root["Questions"];
    if (!questions.isNull() && !questions.isArray())
        return Ve::Status::Error("its \"Questions\" are no list");
    std::vector<QuestionLibrary::QuestionEntry> entries;
    for (const Json::Value& question : questions)
    {
        if (!question.isObject())
        {
            VE_LOG_WARNING("Question library: a question that is no object is skipped");
            continue;
        }
        QuestionLibrary::QuestionEntry entry;
        entry.title = QuestionText(question, "Title");
        entry.question = QuestionText(question, "Question");
        const Json::Value& type = question["QuestionType"];
        if (type.isNumeric() && type.isConvertibleTo(Json::intValue))
            entry.questionType = type.asInt();
        else if (!type.isNull())
            VE_LOG_WARNING("Question library: \"QuestionType\" is not a whole number; it is 0");
        entry.possibleAnswers = QuestionTexts(question, "PossibleAnswers");
        entry.correctAnswers = QuestionTexts(question, "CorrectAnswers");
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json::Value TextList(const std::vector<std::string>& texts)
{
    Json::Value list(Json::arrayValue);
    for (const std::string& text : texts)
        list.append(text);
    return list;
}
} // namespace

void QuestionLibrary::ReloadLibrary()
{
    m_entries.clear();
    if (!m_file.Exists())
        return;
    Ve::Result<std::vector<QuestionEntry>> loaded = m_file.Load(ParseQuestions);
    if (!loaded)
    {
        VE_LOG_ERROR("The question library %s is not read: %s", m_file.Absolute().c_str(),
                     loaded.Reason().c_str());
        return;
    }
    m_entries = std::move(*loaded);
}

bool QuestionLibrary::SaveLibrary()
{
    Json::Value root(Json::objectValue);
    root["Questions"] = Json::Value();
    root["Version"] = kQuestionLibraryVersion;
    for (const QuestionEntry& entry : m_entries)
    {
        Json::Value question(Json::objectValue);
        question["Title"] = entry.title;
        question["Question"] = entry.question;
        question["QuestionType"] = entry.questionType;
        question["PossibleAnswers"] = TextList(entry.possibleAnswers);
        question["CorrectAnswers"] = TextList(entry.correctAnswers);
        root["Questions"].append(question);
    }
    return DataLibraries::WriteCatalogue(m_file, root, "question library");
}

void QuestionLibrary::AddEntry(const QuestionEntry& entry)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const QuestionEntry& e) { return e.title == entry.title; });
    if (found == m_entries.end())
        m_entries.push_back(entry);
    else
        *found = entry;
    SaveLibrary();
}

void QuestionLibrary::AddEntry(const std::string& title, const std::string& question,
                               int32_t questionType,
                               const std::vector<std::string>& possibleAnswers,
                               const std::vector<std::string>& correctAnswers)
{
    AddEntry(QuestionEntry{questionType, title, question, possibleAnswers, correctAnswers});
}

void QuestionLibrary::RemoveEntry(const std::string& title)
{
    std::erase_if(m_entries, [&](const QuestionEntry& e) { return e.title == title; });
    SaveLibrary();
}

void QuestionLibrary::DeleteLibrary()
{
    std::error_code error;
    if (m_file.Exists())
        std::filesystem::remove(m_file.Absolute(), error);
    m_entries.clear();
    // The file is gone on purpose: nothing is left to set aside.
    m_file = DataLibraries::LibraryFile(m_file.Relative());
}
