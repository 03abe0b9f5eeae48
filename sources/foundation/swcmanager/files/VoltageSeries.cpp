#include "foundation/swcmanager/files/VoltageSeries.h"

#include "foundation/swcmanager/files/SkeletonText.h"
#include "foundation/swcmanager/files/detail/SkeletonNumbers.h"

#include <algorithm>
#include <system_error>

namespace SkeletonFiles
{
Ve::Status AddVoltageText(std::string_view text, int32_t node, VoltageSeries& series)
{
    LineReader lines(text);
    std::string_view line;
    for (size_t i = 0; lines.Next(line); ++i)
    {
        double value = 0.0;
        if (!Numbers::ReadFinite(Trim(line), value))
            return Ve::Status::Error("line " + std::to_string(lines.Number()) + " is not a number");
        const float v = float(value);
        series.maximum = std::max(series.maximum, v);
        series.minimum = std::min(series.minimum, v);
        if (series.lines.size() <= i)
            series.lines.resize(i + 1);
        series.lines[i][node] = v;
    }
    return Ve::Status::Ok();
}

Ve::Status ReadVoltageFolder(const std::filesystem::path& folder, VoltageSeries& series)
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        files.push_back(it->path());
    if (error)
        return Ve::Status::Error("The voltage folder " + folder.string() +
                                 " cannot be read: " + error.message());
    std::sort(files.begin(), files.end());
    VoltageSeries read = series;
    read.minimum = std::numeric_limits<float>::max();
    read.maximum = -std::numeric_limits<float>::max();
    for (const std::filesystem::path& path : files)
    {
        int32_t node = 0;
        if (!Numbers::ReadInteger(path.stem().string(), node))
            return Ve::Status::Error(
                FileReason("The voltage file", path, "its name is not a node number"));
        ImportText text;
        Ve::Status added = text.Open(path);
        if (added)
            added = AddVoltageText(text.Text(), node, read);
        if (!added)
            return Ve::Status::Error(FileReason("The voltage file", path, added.Reason()));
    }
    series = std::move(read);
    return Ve::Status::Ok();
}
} // namespace SkeletonFiles
