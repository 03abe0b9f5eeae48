#include "foundation/countingpointmanager/detail/CountingFileFormats.h"

#include "foundation/countingpointmanager/detail/CountingStore.h"
#include "foundation/countingpointmanager/detail/CountingText.h"
#include "logging/Print.h"
#include "sharedconstants/AnnotationPalette.h"

#include <charconv>
#include <cmath>

namespace CountingDetail
{
namespace
{
// Reports the first lines left out one by one and the rest as a sum, so that a file of a
// million bad lines does not flood the log.
class SkipLog
{
public:
    explicit SkipLog(const char* file) : m_file(file) {}
    ~SkipLog()
    {
        if (m_count > kShown)
            VE_LOG_WARNING("%d lines of the %s were left out in all", m_count, m_file);
    }
    void Skip(size_t line, const char* reason)
    {
        if (++m_count <= kShown)
            VE_LOG_WARNING("Line %zu of the %s was left out: %s", line, m_file, reason);
    }
    int Count() const { return m_count; }

private:
    static constexpr int kShown = 10;
    const char* m_file;
    int m_count = 0;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\r' || text[i] == '\n')
        {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    // A run of commas is one separator; a line that begins or ends with one has an empty
    // first or last field.
    fields.clear();
    size_t start = 0;
    while (true)
    {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos)
        {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, comma - start));
        while (comma < line.size() && line[comma] == ',')
            ++comma;
        start = comma;
    }
}

bool ParseFloat(std::string_view field, float& value)
{
    size_t i = 0;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    if (i < field.size() && field[i] == '+')
        ++i;
    const char* begin = field.data() + i;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    return error == std::errc() && stop != begin && std::isfinite(value);
}

bool ParseColor(std::string_view field, int& color)
{
    if (!field.empty() && field[0] >= '0' && field[0] <= '9')
    {
        const auto [stop, error] =
            std::from_chars(field.data(), field.data() + field.size(), color);
        return error == std::errc() && IsCountingColor(color);
    }
    color = GetAnnotationColorIndex(std::string(field));
    return color >= 0;
}

bool InsideFrameVolume(const glm::vec3& stored, const ProjectIO::CoordinateFrame& frame)
{
    const glm::vec3 half = frame.GetExtent() * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        if (half[axis] > 0.0f && std::abs(stored[axis]) > half[axis])
            return false;
    return true;
}

ReadPoints ReadCountingCSV(std::string_view text, const ProjectIO::CoordinateFrame& frame)
{
    ReadPoints read;
    SkipLog log("counting CSV file");
    const std::vector<std::string_view> lines = SplitLines(text);
    read.points.reserve(lines.size());
    std::vector<std::string_view> fields;
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const std::string_view line = lines[i];
        if (StartsWith(line, "#") || StartsWith(line, "color,x,y,z"))
            continue;
        SplitFields(line, fields);
        if (fields.size() != 4)
        {
            log.Skip(i + 1, "it does not hold a colour and three coordinates");
            continue;
        }
        int color = 0;
        glm::vec3 p;
        if (!ParseColor(fields[0], color))
        {
            log.Skip(i + 1, "its colour is not one of 0 to 8 or of the colour names");
            continue;
        }
        if (!ParseFloat(fields[1], p.x) || !ParseFloat(fields[2], p.y) ||
            !ParseFloat(fields[3], p.z))
        {
            log.Skip(i + 1, "a coordinate is not a finite number");
            continue;
        }
        const glm::vec3 stored = frame.FromCustomFrame(p, ProjectIO::CoordinateFrame::Center,
                                                       ProjectIO::CoordinateFrame::Voxels);
        if (!InsideFrameVolume(stored, frame))
        {
            log.Skip(i + 1, "the point lies outside the volume");
            continue;
        }
        read.points.push_back({stored, color, int32_t(read.points.size())});
    }
    read.skipped = log.Count();
    return read;
}

ReadPoints ReadMarkerCSV(std::string_view text, const glm::vec3& size)
{
    ReadPoints read;
    SkipLog log("marker file");
    const std::vector<std::string_view> lines = SplitLines(text);
    std::vector<std::string_view> fields;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SplitFields(lines[i], fields);
        if (fields.size() < 4 || StartsWith(fields[0], "#"))
            continue;
        glm::vec3 p;
        if (!ParseFloat(fields[0], p.x) || !ParseFloat(fields[1], p.y) ||
            !ParseFloat(fields[2], p.z))
        {
            log.Skip(i + 1, "a coordinate is not a finite number");
            continue;
        }
        const glm::vec3 stored(p.x - size.x * 0.5f, size.y * 0.5f - p.y, p.z - size.z * 0.5f);
        const glm::vec3 half = size * 0.5f;
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis)
            inside = inside && !(half[axis] > 0.0f && std::abs(stored[axis]) > half[axis]);
        if (!inside)
        {
            log.Skip(i + 1, "the marker lies outside the volume");
            continue;
        }
        read.points.push_back({stored, 0, int32_t(read.points.size())});
    }
    read.skipped = log.Count();
    return read;
}

std::string StatisticsBlock(const AnnotationRecords::ProofSession& s, const char* open,
                            const char* lead, const char* close)
{
    std::string block = open;
    block += Format("%s Proofreading Statistics\n", lead);
    block += Format("%s %d of %d Regions Proofed\n", lead, s.regionsProofed, s.totalRegions);
    block += Format("%s Percent of Volume Proofed: %f\n", lead, s.percentProofed);
    block += Format("%s False Positives (Deletions): %d\n", lead, s.deletions);
    block += Format("%s False Negatives (Additions): %d\n", lead, s.additions);
    block += Format("%s Sample Mean: %f\n", lead, s.sampleMean);
    block += Format("%s Sample Standard Deviation: %f\n", lead, s.sampleStdDev);
    block += Format("%s Sampling Error: %f\n", lead, 2.0f * s.marginOfError);
    block += Format("%s Original Count: %d\n", lead, s.originalCount);
    block += Format("%s Final Count: %d\n", lead, s.finalCount);
    block += Format("%s %f +/- %f points predicted at a 95 percent confidence level\n", lead,
                    s.predictedCount, float(s.totalRegions) * s.marginOfError);
    block += Format("%s Proofread Time (s): %f\n", lead, s.proofreadTime);
    block += close;
    return block;
}
} // namespace CountingDetail
