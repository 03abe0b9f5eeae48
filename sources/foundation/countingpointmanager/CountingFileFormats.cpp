#include "foundation/countingpointmanager/detail/CountingFileFormats.h"

#include "foundation/countingpointmanager/detail/CountingStore.h"
#include "foundation/countingpointmanager/detail/CountingText.h"
#include "logging/Print.h"
#include "sharedconstants/AnnotationPalette.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace CountingDetail
{
namespace
{
// The lines a reader left out: the first ones with their reasons, and how many in all.
struct Skips
{
    static constexpr size_t kShown = 10;
    std::vector<std::pair<size_t, const char*>> first;
    int count = 0;

    void Skip(size_t line, const char* reason)
    {
        if (++count <= int(kShown))
            first.emplace_back(line, reason);
    }
    // Logs the first lines one by one and the rest as a sum, so that a file of a million
    // bad lines does not flood the log.
    void Report(const char* file) const
    {
        for (const auto& [line, reason] : first)
            VE_LOG_WARNING("Line %zu of the %s was left out: %s", line, file, reason);
        if (count > int(kShown))
            VE_LOG_WARNING("%d lines of the %s were left out in all", count, file);
    }
};

// What one piece of a counting CSV gives: its points (identifiers from 0 within the piece),
// its lines left out (numbered within the piece) and its count of lines.
struct CSVPiece
{
    std::vector<AnnotationRecords::ColorPoint> points;
    Skips skips;
    size_t lines = 0;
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
        return error == std::errc();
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

namespace
{
void ReadCSVPiece(std::string_view text, bool first, const ProjectIO::CoordinateFrame& frame,
                  CSVPiece& piece)
{
    piece.points.reserve(text.size() / 32);
    std::vector<std::string_view> fields;
    Skips& log = piece.skips;
    ForEachLine(
        text,
        [&](std::string_view line, size_t number)
        {
            piece.lines = number;
            if (StartsWith(line, "#") || StartsWith(line, "color,x,y,z"))
                return;
            // The file's first line is its header unless it reads as a point: files written
            // without a header begin with their first point.
            const bool header = first && number == 1;
            SplitFields(line, fields);
            if (fields.size() != 4)
                return header ? void()
                              : log.Skip(number, "it does not hold a colour and three coordinates");
            int color = 0;
            glm::vec3 p;
            if (!ParseColor(fields[0], color))
                return header
                           ? void()
                           : log.Skip(number,
                                      "its colour is neither a number nor one of the colour names");
            if (!ParseFloat(fields[1], p.x) || !ParseFloat(fields[2], p.y) ||
                !ParseFloat(fields[3], p.z))
                return header ? void() : log.Skip(number, "a coordinate is not a finite number");
            const glm::vec3 stored = frame.FromCustomFrame(p, ProjectIO::CoordinateFrame::Center,
                                                           ProjectIO::CoordinateFrame::Voxels);
            if (!InsideFrameVolume(stored, frame))
                return log.Skip(number, "the point lies outside the volume");
            piece.points.push_back({stored, color, int32_t(piece.points.size())});
        });
}

// Pieces of about pieceBytes (at most one per worker), each ending after a line break.
std::vector<std::string_view> Pieces(std::string_view text, size_t pieceBytes)
{
    const size_t workers = size_t(std::max(TaskManager::GetDefaultWorkerCount(), 2));
    const size_t count =
        std::clamp<size_t>(text.size() / std::max<size_t>(pieceBytes, 1), 1, workers);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 1; i <= count && start < text.size(); ++i)
    {
        size_t end = i == count ? text.size() : std::max(start, text.size() * i / count);
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        while (end < text.size() && (text[end] == '\n' || text[end] == '\r'))
            ++end;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}
} // namespace

ReadPoints ReadCountingCSV(std::string_view text, const ProjectIO::CoordinateFrame& frame,
                           size_t pieceBytes)
{
    // A large file is read in pieces on workers of its own; the pieces end at line breaks,
    // so that each line, its number and its reason are those of a reading in one go.
    const std::vector<std::string_view> pieces = Pieces(text, pieceBytes);
    std::vector<CSVPiece> read(pieces.size());
    if (pieces.size() > 1)
    {
        TaskManager workers(int(pieces.size()) - 1);
        for (size_t i = 1; i < pieces.size(); ++i)
            workers.AddTask(
                TaskManager::Task([&, i] { ReadCSVPiece(pieces[i], false, frame, read[i]); }));
        ReadCSVPiece(pieces[0], true, frame, read[0]);
        workers.WaitForAll();
    }
    else if (!pieces.empty())
        ReadCSVPiece(pieces[0], true, frame, read[0]);

    ReadPoints all;
    size_t total = 0;
    for (const CSVPiece& piece : read)
        total += piece.points.size();
    all.points.reserve(total);
    Skips skips;
    size_t lines = 0;
    for (const CSVPiece& piece : read)
    {
        for (AnnotationRecords::ColorPoint point : piece.points)
        {
            point.uniqueID = int32_t(all.points.size());
            all.points.push_back(point);
        }
        for (const auto& [line, reason] : piece.skips.first)
            if (skips.first.size() < Skips::kShown)
                skips.first.emplace_back(lines + line, reason);
        skips.count += piece.skips.count;
        lines += piece.lines;
    }
    skips.Report("counting CSV file");
    all.skipped = skips.count;
    all.firstSkipped = skips.first;
    return all;
}

ReadPoints ReadMarkerCSV(std::string_view text, const glm::vec3& size)
{
    ReadPoints read;
    Skips log;
    const glm::vec3 half = size * 0.5f;
    std::vector<std::string_view> fields;
    ForEachLine(text,
                [&](std::string_view line, size_t number)
                {
                    SplitFields(line, fields);
                    if (StartsWith(fields[0], "#"))
                        return;
                    // x, y and z are what a marker needs; radius, shape, name, comment and
                    // colour keep their defaults when a line stops before them.
                    if (fields.size() < 3)
                        return log.Skip(number, "it does not hold three coordinates");
                    glm::vec3 p;
                    if (!ParseFloat(fields[0], p.x) || !ParseFloat(fields[1], p.y) ||
                        !ParseFloat(fields[2], p.z))
                        return log.Skip(number, "a coordinate is not a finite number");
                    const glm::vec3 stored(p.x - half.x, half.y - p.y, p.z - half.z);
                    for (int axis = 0; axis < 3; ++axis)
                        if (half[axis] > 0.0f && std::abs(stored[axis]) > half[axis])
                            return log.Skip(number, "the marker lies outside the volume");
                    read.points.push_back({stored, 0, int32_t(read.points.size())});
                });
    log.Report("marker file");
    read.skipped = log.count;
    read.firstSkipped = log.first;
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
