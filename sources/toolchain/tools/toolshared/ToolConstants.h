#pragma once
#include "common/VeApi.h"
#include "sharedconstants/SharedConstants.h"

#include <array>
#include <glm/glm.hpp>
#include <string>
#include <vector>

// The constants the tools share, made while the library loads and never changed.
//
// The seven-colour palette, indexed by the counting points' colour ids (0 to 6), and the
// controller's pointing tilt (a rotation by -30 degrees about x with an all-zero fourth
// column) are the ones the whole engine uses.
inline const std::array<std::string, 7>& COLOR_NAMES = AnnotationColorNames;
inline const std::array<glm::vec4, 7>& COLOR_VALUES = AnnotationColors;
inline const glm::mat4& CONTROLLER_TILT = TiltMatrix4;

// The lists of single tools; an index into a list is a position given here.
VE_API extern const std::array<std::string, 4> CHANNEL_NAMES;
VE_API extern const std::array<std::string, 2> RESOLUTION_NAMES;
VE_API extern const std::array<std::string, 3> COUNTING_TAB_NAMES;
VE_API extern const std::array<std::string, 3> COUNTING_TAB_CONTENT_NAMES;
VE_API extern const std::array<std::string, 2> CUT_PLANE_TAB_NAMES;
VE_API extern const std::array<std::string, 2> CUT_PLANE_TAB_CONTENT_NAMES;
// The plane of a cut by its normal's axis: x "YZ", y "XZ", z "XY".
VE_API extern const std::array<std::string, 3> PLANE_NAMES;
VE_API extern const std::array<std::string, 3> EXERCISE_TYPE_NAMES;
// Parallel to EXERCISE_TYPE_NAMES, in the text engine's markup.
VE_API extern const std::array<std::string, 3> EXERCISE_TYPE_DESCRIPTIONS;

// The first `count` channel names (one without a project, at most four).
VE_API std::vector<std::string> ChannelNames(int count);
// The PLANE_NAMES index of a unit normal: its first component of magnitude above 0.5.
VE_API int PlaneIndex(const glm::vec3& normal);
