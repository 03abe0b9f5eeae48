#include "foundation/swcmanager/files/SkeletonExportRows.h"

#include "foundation/swcmanager/files/SkeletonExportText.h"

#include <cstdio>

namespace SkeletonFiles
{
namespace
{
std::filesystem::path Base(const std::filesystem::path& path)
{
    return path.has_extension() ? path.parent_path() / path.stem() : path;
}
} // namespace

void AppendExportRows(std::string& text, const std::vector<ExportRow>& rows, char separator)
{
    text.reserve(text.size() + rows.size() * 80);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const ExportRow& row = rows[i];
        AppendInteger(text, int64_t(i + 1));
        text += separator;
        AppendInteger(text, row.type);
        for (int axis = 0; axis < 3; ++axis)
        {
            text += separator;
            AppendGeneral(text, double(row.position[axis]), 15);
        }
        text += separator;
        AppendGeneral(text, double(row.radius), 7);
        text += separator;
        AppendInteger(text, row.parent);
        text += '\n';
    }
}

std::string SWCExportHeader(const std::vector<std::string>& meta, const std::string& projectName,
                            const TypeNames& names, const std::string& timestamp)
{
    std::string text;
    for (const std::string& line : meta)
        text += "#" + line + "\n";
    text += "#|\n#|  Exported from Veltrin:\n#|\n#|    Project = " + projectName +
            "\n#|    Export Timestamp = " + timestamp + "\n#|\n#|  Type mapping:\n#| \n";
    for (const auto& [number, name] : names.Names())
        text += "#|    " + std::to_string(number) + " = " + name + "\n";
    text += "#|\n\n";
    return text;
}

std::filesystem::path NumberedSWCPath(const std::filesystem::path& path, size_t index)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%05zu.swc", index);
    std::filesystem::path numbered = Base(path);
    numbered += digits;
    return numbered;
}

std::filesystem::path NumberedCSVPath(const std::filesystem::path& path, size_t index)
{
    std::filesystem::path numbered = Base(path);
    numbered += " (" + std::to_string(index) + ").csv";
    return numbered;
}
} // namespace SkeletonFiles
