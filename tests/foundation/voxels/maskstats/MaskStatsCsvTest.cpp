#include "foundation/voxels/maskstats/MaskStatsCalculator.h"
#include "support/FileContents.h"

#include "MaskStatsFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace MaskStatsTest;

namespace
{
using VeTest::ReadText;

std::string G(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Label 1: one voxel in the far corner (touches only high faces); label 2: the plane
// x = 1 (no low face) ; label 3: the plane y = 0 (the low y face); the rest 0.
uint16_t Labels(int f, const glm::ivec3& p)
{
    if (p == glm::ivec3(7))
    {
        return 1;
    }
    if (p.x == 1)
    {
        return 2;
    }
    return p.y == 0 ? uint16_t(3 + f) : uint16_t(0);
}

// The file as it should be, from the reference figures and printf's %g.
std::string ExpectedCsv(const Volume& v, const std::string& unit, bool stereology)
{
    const auto figures = Reference(v, glm::ivec3(0), v.Extent());
    const int channels = IsHalf(v.type) ? 0 : ChannelsOf(v.type);
    std::string text = v.frames > 1 ? "Timepoint, " : "";
    text += "Mask, Volume(" + unit + "\xC2\xB3), Centroid X(" + unit + "), Centroid Y(" + unit +
            "), Centroid Z(" + unit + ")";
    if (channels == 1)
    {
        text += ",Min Intensity,Max Intensity,Sum Intensity,Mean Intensity,Standard Deviation "
                "Intensity";
    }
    for (int c = 1; channels > 1 && c <= channels; ++c)
    {
        const std::string ch = "Ch. " + std::to_string(c);
        text += ",Min " + ch + " Intensity,Max " + ch + " Intensity,Sum " + ch +
                " Intensity,Mean " + ch + " Intensity,Standard Deviation " + ch + " Intensity";
    }
    const double volume = double(v.voxelSize.x * v.voxelSize.y * v.voxelSize.z);
    for (const auto& [key, e] : figures)
    {
        if (stereology && key.second > 0 && e.touchesLowFace)
        {
            continue;
        }
        text += "\n";
        if (v.frames > 1)
        {
            text += std::to_string(key.first) + ",";
        }
        const glm::dvec3 centroid = e.positionSum / double(e.count) * glm::dvec3(v.voxelSize);
        text += std::to_string(key.second) + "," + G(double(e.count) * volume) + "," +
                G(centroid.x) + "," + G(centroid.y) + "," + G(centroid.z);
        for (int c = 0; c < channels; ++c)
        {
            // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
            // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
            text += "," + G(e.Min(c)) + "," + G(e.Max(c)) + "," + G(e.Sum(c)) + "," + G(e.Mean(c)) +
                    "," + G(std::sqrt(e.Variance(c)));
#pragma GCC diagnostic pop
        }
    }
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
    {
        parts.push_back(part);
    }
    return parts;
}

// The same header and the same rows, numbers equal to their six significant digits (a
// running mean may end a last bit away from sum / count and so round the other way).
void ExpectSameCsv(const std::string& actual, const std::string& expected)
{
    EXPECT_NE(actual.back(), '\n');
    EXPECT_EQ(actual.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Split(actual, '\n');
    const std::vector<std::string> wanted = Split(expected, '\n');
    ASSERT_EQ(lines.size(), wanted.size()) << actual;
    EXPECT_EQ(lines[0], wanted[0]);
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const std::vector<std::string> fields = Split(lines[i], ',');
        const std::vector<std::string> wantedFields = Split(wanted[i], ',');
        ASSERT_EQ(fields.size(), wantedFields.size()) << lines[i];
        for (size_t f = 0; f < fields.size(); ++f)
        {
            const double a = std::stod(fields[f]);
            const double e = std::stod(wantedFields[f]);
            EXPECT_NEAR(a, e, 1e-5 * std::max(1.0, std::abs(e)))
                << "line " << i << " field " << f << ": " << lines[i];
        }
    }
}

struct CsvCase
{
    const char* name = "";
    Raster::DataType type = Raster::R8;
    int frames = 1;
    std::string storedUnit = "";
    std::string writtenUnit = "";
    bool stereology = false;
};
} // namespace

// The whole file, byte for byte: header pieces by frame count, channel count and unit,
// rows sorted by frame and label, excluded labels left out, line feeds only between lines.
TEST(MaskStatsCsv, FilesHoldTheDefinedHeaderAndRows)
{
    const CsvCase cases[] = {
        {.name = "one frame, one channel, no unit", .storedUnit = "", .writtenUnit = "voxels"},
        {.name = "unknown unit", .storedUnit = "??", .writtenUnit = "voxels"},
        {.name = "micrometres in Latin-1, two frames, two channels",
         .type = Raster::RG16,
         .frames = 2,
         .storedUnit = "\xCE\xBCm",
         .writtenUnit = "\xC2\xB5m"},
        {.name = "four channels, stereology",
         .type = Raster::RGBA8,
         .storedUnit = "nm",
         .writtenUnit = "nm",
         .stereology = true},
        {.name = "half floats: no intensity columns",
         .type = Raster::RGBHF,
         .frames = 2,
         .storedUnit = "mm",
         .writtenUnit = "mm"},
    };
    for (const CsvCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::TempDir dir;
        Volume v;
        v.type = c.type;
        v.blockSize = glm::ivec3(4);
        v.frames = c.frames;
        v.voxelSize = glm::vec3(0.5f, 2.0f, 3.0f);
        v.image = [](int f, const glm::ivec3& p, int ch)
        { return double((p.x * 3 + p.y * 5 + p.z * 7 + ch * 11 + f) % 41); };
        v.label = Labels;
        ProjectIO::Project project = Build(dir.Path(), v);
        project.GetDBAccessor().SetValue<std::string>("voxelUnit", c.storedUnit);

        MaskStatsCalculator calculator(project);
        calculator.SetIsStereology(c.stereology);
        ASSERT_TRUE(calculator.Calculate("default", true));
        const std::filesystem::path csv = dir / "stats.csv";
        ASSERT_TRUE(calculator.ExportResultsToCSV(csv.string()));
        const std::string written = ReadText(csv);
        ExpectSameCsv(written, ExpectedCsv(v, c.writtenUnit, c.stereology));
        // Again: the same file.
        ASSERT_TRUE(calculator.ExportResultsToCSV(csv.string()));
        EXPECT_EQ(ReadText(csv), written);
    }
}

// An export that cannot be written fails, and leaves neither a file nor a piece of one.
TEST(MaskStatsCsv, ExportsThatCannotBeWrittenLeaveNothing)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Volume v;
    v.blockSize = glm::ivec3(4);
    v.image = [](int, const glm::ivec3& p, int) { return double(p.x); };
    v.label = Labels;
    ProjectIO::Project project = Build(dir / "p", v);
    MaskStatsCalculator calculator(project);
    ASSERT_TRUE(calculator.Calculate("default", true));

    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directory(out);
    const std::string paths[] = {(out / "missing" / "stats.csv").string(), out.string(),
                                 (out / "").string(), ""};
    for (const std::string& path : paths)
    {
        EXPECT_FALSE(calculator.ExportResultsToCSV(path)) << path;
    }
    EXPECT_TRUE(log.Contains("E: "));
    EXPECT_TRUE(std::filesystem::is_directory(out));
    EXPECT_TRUE(std::filesystem::is_empty(out));

    // A file that exists is replaced whole.
    const std::filesystem::path csv = out / "stats.csv";
    {
        std::ofstream old(csv);
        old << std::string(100000, '#');
    }
    ASSERT_TRUE(calculator.ExportResultsToCSV(csv.string()));
    EXPECT_EQ(ReadText(csv).rfind("Mask, Volume(voxels\xC2\xB3)", 0), 0u);
    EXPECT_EQ(ReadText(csv).find('#'), std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}
