#pragma once
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <glm/vec3.hpp>
#include <string>
#include <string_view>
#include <vector>

// The counting files' text forms: the CSV and marker readers (the JSON reader is JsonCpp),
// and the statistics block the exports begin with.
namespace CountingDetail
{
// What a reader makes of a file: the points as they are to be stored (centred voxel
// coordinates), and how many lines it left out.
struct ReadPoints
{
    std::vector<AnnotationRecords::ColorPoint> points;
    int skipped = 0;
    // The first lines left out (number, reason), as logged.
    std::vector<std::pair<size_t, const char*>> firstSkipped;
};

// Calls visit(line, number) for each line of the text, numbered from 1: lines end at
// carriage returns and line feeds, runs of them one break.
template <typename Visit> void ForEachLine(std::string_view text, Visit&& visit)
{
    size_t number = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (end > start)
            visit(text.substr(start, end - start), ++number);
        start = end + 1;
    }
}
// Fields split at commas, runs of commas one separator.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);
// A number as std::stof reads one (leading white space and sign, trailing text ignored),
// whatever the locale; false when it does not begin with one or is not finite.
bool ParseFloat(std::string_view field, float& value);
// A colour field: a number when it begins with a digit (its leading digits), else one of
// the names "Red" ... "Eraser" (any number is kept: colours outside the palette export as
// "Error"); false for anything else.
bool ParseColor(std::string_view field, int& color);

// The counting CSV ("color,x,y,z" in the frame's own modes), the first line a header unless
// it reads as a point. Each
// line left out is logged with its number and reason; a point outside the frame's volume
// is left out too.
// A large file is read in pieces of about pieceBytes (at most one per worker of the pool),
// with the result of a reading in one go.
ReadPoints ReadCountingCSV(std::string_view text, const ProjectIO::CoordinateFrame& frame,
                           size_t pieceBytes = size_t(1) << 20);
// A marker file of a volume of `size` voxels: x, y, z first (corner origin, y down); a line
// of fewer than three fields is left out with its reason.
ReadPoints ReadMarkerCSV(std::string_view text, const glm::vec3& size);

// Whether a stored position (centred voxel coordinates) lies in the frame's volume; true
// for a frame that knows no extent.
bool InsideFrameVolume(const glm::vec3& stored, const ProjectIO::CoordinateFrame& frame);

// The statistics block of the exports, each line begun by `lead` ("#" for CSV, "*" for
// JSON), between `open` and `close`.
std::string StatisticsBlock(const AnnotationRecords::ProofSession& session, const char* open,
                            const char* lead, const char* close);
} // namespace CountingDetail
