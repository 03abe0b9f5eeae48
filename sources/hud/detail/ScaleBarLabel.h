#pragma once
#include <string>

// What the scale bar says for a bar standing for `metres` (or voxels): the rounded
// number, its unit and the ratio of that number to the true length, by which the drawn
// line is stretched to match the number.
struct ScaleBarLabel
{
    int number = 0;
    std::string unit;
    float lengthRatio = 0.0f;

    std::string Text() const { return std::to_string(number) + " " + unit; }
};

ScaleBarLabel ComputeScaleBarLabel(float metres, bool voxels);
