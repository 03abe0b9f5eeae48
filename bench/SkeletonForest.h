#pragma once
// The skeleton benchmarks' forest: an SWC file of a given number of rows made of the real
// tracings python3-bmtk ships, made once per folder and reused.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline const char* const kTracings =
    "/usr/lib/python3/dist-packages/bmtk/utils/scripts/bionet/morphologies";

// The tracings repeated until `rows` rows, each copy's ids (and parents) offset past the
// previous ones and its coordinates moved aside; empty when the tracings are missing.
inline std::filesystem::path TheForest(int64_t rows, const std::filesystem::path& dir)
{
    const std::filesystem::path path = dir / "forest.swc";
    if (std::filesystem::exists(dir / "done"))
        return path;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(kTracings))
        for (const auto& entry : std::filesystem::directory_iterator(kTracings))
            if (entry.path().extension() == ".swc")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty())
        return {};
    struct Row
    {
        int64_t id, parent;
        int type;
        double x, y, z, radius;
    };
    std::vector<std::vector<Row>> tracings;
    for (const std::filesystem::path& file : files)
    {
        std::ifstream in(file);
        std::vector<Row> tracing;
        for (std::string line; std::getline(in, line);)
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            Row r{};
            if (fields >> r.id >> r.type >> r.x >> r.y >> r.z >> r.radius >> r.parent)
                tracing.push_back(r);
        }
        tracings.push_back(std::move(tracing));
    }
    std::filesystem::create_directories(dir);
    std::ofstream out(path, std::ios::binary);
    out << "# " << rows << " rows: the tracings of python3-bmtk repeated\n";
    int64_t written = 0, offset = 0;
    char line[256];
    for (size_t copy = 0; written < rows; ++copy)
    {
        const std::vector<Row>& tracing = tracings[copy % tracings.size()];
        int64_t largest = 0;
        const double shift = 700.0 * double(copy % 40);
        for (const Row& r : tracing)
        {
            if (written == rows)
                break;
            const int length = std::snprintf(
                line, sizeof line, "%" PRId64 " %d %.4f %.4f %.4f %.4f %" PRId64 "\n",
                r.id + offset, r.type, r.x + shift, r.y, r.z + 500.0 * double(copy / 40), r.radius,
                r.parent < 0 ? -1 : r.parent + offset);
            out.write(line, length);
            largest = std::max(largest, r.id);
            ++written;
        }
        offset += largest;
    }
    out.close();
    std::ofstream(dir / "done") << "1";
    return path;
}
