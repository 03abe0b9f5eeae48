// The label-text CSV import: a plain list of texts separated by commas and line breaks.
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/labelmanager/detail/LabelKeys.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <set>

using namespace LabelKeys;

namespace
{
bool IsClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Calls take(field) for every field of the text: lines split at runs of carriage returns
// and line feeds, fields at runs of commas, so that no field is empty.
template <typename Take> void ForEachField(const std::string& text, Take&& take)
{
    size_t from = 0;
    while (from < text.size())
    {
        const size_t end = text.find_first_of(",\r\n", from);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > from)
            take(text.substr(from, stop - from));
        from = stop + 1;
    }
}

std::string Trimmed(const std::string& field)
{
    size_t begin = 0;
    size_t end = field.size();
    while (begin < end && IsClassicSpace(field[begin]))
        ++begin;
    while (end > begin && IsClassicSpace(field[end - 1]))
        --end;
    return field.substr(begin, end - begin);
}
} // namespace

bool LabelManager::IngestCSV(const std::filesystem::path& path)
{
    const Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!file.Valid())
    {
        VE_LOG_WARNING("The label file %s could not be opened", path.string().c_str());
        return false;
    }
    const std::string text = file.ReadAllText();

    std::set<std::string> existing;
    std::string prefix;
    if (m_db.FormKey(kTextPrefix, prefix))
        for (auto& [key, stored] : m_db.GetDirectoryValues<std::string>(prefix))
            existing.insert(std::move(stored));

    const std::string stamp = Timestamp();
    int field = 0;
    ForEachField(text,
                 [&](const std::string& raw)
                 {
                     ++field;
                     const std::string label = Trimmed(raw);
                     if (!IsValidUtf8(label))
                     {
                         VE_LOG_WARNING("Label %d of %s is not UTF-8 text and is left out.", field,
                                        path.string().c_str());
                         return;
                     }
                     if (!existing.insert(label).second)
                         return;
                     std::string key;
                     if (m_db.FormKey(kTextPrefix + stamp + ShortenedText(label), key))
                         m_db.SetValue(key, label);
                 });
    // An empty table imports nothing: that is no success to report.
    if (field == 0)
    {
        VE_LOG_ERROR("The label file %s holds no label", path.string().c_str());
        return false;
    }
    return true;
}

bool LabelManager::ImportLabelsCSV(const ProjectIO::DBAccessor& db,
                                   const std::filesystem::path& path)
{
    LabelManager labels;
    labels.m_db = db;
    return labels.IngestCSV(path);
}
