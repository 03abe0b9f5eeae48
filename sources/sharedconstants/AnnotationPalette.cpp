#include "sharedconstants/AnnotationPalette.h"

namespace
{
const char* const kAnnotationColorNames[8] = {"Red",  "Orange", "Yellow", "Green",
                                              "Cyan", "Blue",   "Violet", "Eraser"};
} // namespace

const std::map<std::string, int> AnnotationColorIds = {{"Red", 0},    {"Orange", 1}, {"Yellow", 2},
                                                       {"Green", 3},  {"Cyan", 4},   {"Blue", 5},
                                                       {"Violet", 6}, {"Eraser", 7}};

const std::array<glm::ivec3, 7> AnnotationPointColors = {
    glm::ivec3(240, 0, 15), glm::ivec3(255, 127, 0), glm::ivec3(255, 240, 15),
    glm::ivec3(0, 240, 15), glm::ivec3(0, 255, 255), glm::ivec3(0, 0, 255),
    glm::ivec3(139, 0, 139)};

const std::map<int, std::string> OnionColorNames = {{0, "Red"},    {1, "Orange"}, {2, "Yellow"},
                                                    {3, "Green"},  {4, "Cyan"},   {5, "Blue"},
                                                    {6, "Violet"}, {7, "Eraser"}, {8, "Unknown"}};

const std::map<int, glm::ivec3> OnionColorValues = {
    {0, AnnotationPointColors[0]}, {1, AnnotationPointColors[1]}, {2, AnnotationPointColors[2]},
    {3, AnnotationPointColors[3]}, {4, AnnotationPointColors[4]}, {5, AnnotationPointColors[5]},
    {6, AnnotationPointColors[6]}};

const char* GetAnnotationColorName(int index)
{
    return index >= 0 && index < 8 ? kAnnotationColorNames[index] : "Error";
}

glm::ivec3 GetAnnotationPointColor(int index)
{
    return index >= 0 && index < 7 ? AnnotationPointColors[size_t(index)] : glm::ivec3(0);
}

int GetAnnotationColorIndex(const std::string& name)
{
    const auto found = AnnotationColorIds.find(name);
    return found == AnnotationColorIds.end() ? -1 : found->second;
}

int GetOnionColorByName(const std::string& name)
{
    for (const auto& [index, entry] : OnionColorNames)
        if (entry == name)
            return index;
    return 8;
}

int GetOnionColorByValue(const glm::ivec3& value)
{
    for (const auto& [index, entry] : OnionColorValues)
        if (entry == value)
            return index;
    return 8;
}

std::string GetOnionColorName(int index)
{
    const auto found = OnionColorNames.find(index);
    return found == OnionColorNames.end() ? std::string() : found->second;
}

glm::ivec3 GetOnionColorValue(int index)
{
    const auto found = OnionColorValues.find(index);
    return found == OnionColorValues.end() ? glm::ivec3(0) : found->second;
}
