#include "projectfileio/MultivariateDataLoader.h"

#include "foundation/multivariatedata/CSVReader.h"
#include "foundation/multivariatedata/TableSerialisation.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace MVD
{
namespace
{
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0)
        return false;
    file.seekg(0, std::ios::beg);
    text.resize(size_t(size));
    return bool(file.read(text.data(), size));
}

std::string LittleEndianInt(int32_t value)
{
    const auto bits = uint32_t(value);
    return std::string{char(bits & 0xFF), char((bits >> 8) & 0xFF), char((bits >> 16) & 0xFF),
                       char((bits >> 24) & 0xFF)};
}
} // namespace

std::string Loader::DataSetName(const std::string& path)
{
    const std::u8string stem = std::filesystem::u8path(path).stem().u8string();
    return std::string(stem.begin(), stem.end());
}

bool Loader::IngestFromCSV(const std::string& path, bool hasHeader)
{
    std::string text;
    if (!ReadWholeFile(path, text))
    {
        VE_LOG_WARNING(
            "Path provided to MVD::Loader::IngestFromCSV could not be used to open file.");
        return false;
    }
    const std::string name = DataSetName(path);
    if (text.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
    {
        // Not even a header: storing an empty table would replace the data set in view.
        VE_LOG_WARNING("The multivariate data file %s is empty; nothing was imported.",
                       path.c_str());
        return false;
    }
    Ve::Result<CSVTable> read = CSVReader::Read(text, hasHeader, name);
    text = std::string();
    if (!read)
    {
        VE_LOG_WARNING("%s: %s", path.c_str(), read.Reason().c_str());
        if (read.GetStatus().Code() == CSVReader::kTooFewColumns)
            NotificationMessage("%s", read.Reason().c_str());
        return false;
    }
    std::string tableKey;
    std::string countKey;
    if (!m_store.FormKey("multivariateData::" + name, tableKey) ||
        !m_store.FormKey("mvdCount", countKey))
        return false;
    // The stored form straight into a buffer of its size: a large table is not copied on
    // its way to the store.
    std::vector<std::pair<std::string, std::string>> records{
        {tableKey, std::string(QeSerialisation::StoredSize(read->table), '\0')},
        {countKey, LittleEndianInt(read->rows)}};
    std::string& bytes = records.front().second;
    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    QeSerialisation::Write(file, read->table);
    // The table's cells are not needed for the write: freed first, they lower the peak.
    read = Ve::Result<CSVTable>::Error("written");
    if (file.Tell() != bytes.size() || !m_store.PutAll(records))
    {
        VE_LOG_WARNING("The multivariate data set %s could not be stored.", name.c_str());
        return false;
    }
    return true;
}

DataTable Loader::LoadDataTable(const std::string& name) const
{
    std::string key;
    if (!m_store.FormKey("multivariateData::" + name, key))
        return DataTable();
    return m_store.GetValue<DataTable>(key, DataTable());
}
} // namespace MVD
