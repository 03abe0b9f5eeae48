#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

namespace SkeletonFiles
{
// Voltages of skeleton nodes over time, from a folder of text files, one file per node:
// the file's name without its extension is the node's number ("7.txt" is node 7), each of
// its lines one value. Entry i of `lines` maps every node to the value on line i of its
// file (from 0).
struct VoltageSeries
{
    std::vector<std::map<int32_t, float>> lines;
    // The smallest and largest value of the last import.
    float minimum = std::numeric_limits<float>::max();
    float maximum = -std::numeric_limits<float>::max();
};

// Adds the folder's files in name order to the series: a later file of the same number
// writes over the values it repeats, and entries of earlier imports stay unless written
// over. The minimum and maximum start afresh. Nothing changes, and the reason comes back,
// when the folder cannot be listed, a name is not a number or a line not one value.
Ve::Status ReadVoltageFolder(const std::filesystem::path& folder, VoltageSeries& series);
// One file's lines as node `node`'s values.
Ve::Status AddVoltageText(std::string_view text, int32_t node, VoltageSeries& series);
} // namespace SkeletonFiles
