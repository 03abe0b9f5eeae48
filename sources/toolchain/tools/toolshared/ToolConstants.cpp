#include "toolchain/tools/toolshared/ToolConstants.h"

#include <algorithm>
#include <cmath>
#include <vector>

const std::array<std::string, 4> CHANNEL_NAMES = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
const std::array<std::string, 2> RESOLUTION_NAMES = {"Low", "High"};
const std::array<std::string, 3> COUNTING_TAB_NAMES = {"manualTab", "automatedTab", "proofreadTab"};
const std::array<std::string, 3> COUNTING_TAB_CONTENT_NAMES = {
    "manualTabContent", "automatedTabContent", "proofreadTabContent"};
const std::array<std::string, 2> CUT_PLANE_TAB_NAMES = {"settingsTab", "cutsTab"};
const std::array<std::string, 2> CUT_PLANE_TAB_CONTENT_NAMES = {"settingsTabContent",
                                                                "cutsTabContent"};
const std::array<std::string, 3> PLANE_NAMES = {"YZ", "XZ", "XY"};
const std::array<std::string, 3> EXERCISE_TYPE_NAMES = {"Surface Selection", "Label Dragging",
                                                        "Controller"};
const std::array<std::string, 3> EXERCISE_TYPE_DESCRIPTIONS = {
    "<c#ffffff99>Select a surface which students will be<n>prompted to select. The "
    "question<n>will be completed once the student<n>has selected the correct surface.</c>",
    "<c#ffffff99>Place labels in the correct positions.<n>Students will be prompted to "
    "place<n>the labels in the corresponding slots.</c>",
    "<c#ffffff99>Press one or more buttons on the<n>controller. Students will be "
    "prompted<n>to replicate the button presses.</c>"};

std::vector<std::string> ChannelNames(int count)
{
    const size_t n = size_t(std::clamp(count, 1, int(CHANNEL_NAMES.size())));
    return std::vector<std::string>(CHANNEL_NAMES.begin(), CHANNEL_NAMES.begin() + long(n));
}

int PlaneIndex(const glm::vec3& normal)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(normal[axis]) > 0.5f)
            return axis;
    return 2;
}
