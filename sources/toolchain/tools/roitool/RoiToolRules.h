#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "statesync/MaskStroke.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <utility>

// The arithmetic of the region-of-interest tool, apart from its components so that it is
// checked on its own: the octree cell under the tip, the handle marker's colour, the brush
// size steps, the published stroke, mask id stepping, the menus' numbers and texts, and the
// supervoxel candidates.
namespace RoiToolRules
{
// The brush radius per dial step (room units).
constexpr float kBrushStep = 0.004f;
// Reach of the corner and edge handles and the distance at which a handle is taken.
constexpr float kHandleReach = 0.2f;
constexpr float kHandleGrab = 0.03f;

// The box of the finest octree cell holding `tip`: the volume box halved `height` times
// toward it; a tip outside the volume gives the box of that size centred on the origin.
VE_API std::pair<glm::vec3, glm::vec3> OctreeCellBox(const glm::vec3& tip, glm::vec3 min,
                                                     glm::vec3 max, int height);

// The marker colour of a handle `distance` away (world units): green when it is taken,
// else from red at 0.03 to blue at 0.2.
VE_API glm::ivec4 HandleMarkerColor(float distance);

// The dial's detent (0 to 15) as brush steps (16 down to 1), and steps as a radius.
inline int DialSteps(int detent)
{
    return detent > 16 ? detent - 16 : 16 - detent;
}
inline float BrushRadius(int steps)
{
    return float(steps) * kBrushStep;
}

// The pick radius in project units for a project scale (room units per project unit).
inline float PickRadius(float scale)
{
    const float radius = scale > 0.0f ? kBrushStep / scale : 0.5f;
    return radius > 0.5f ? radius : 0.5f;
}

// The switches a published stroke carries.
struct StrokeSwitches
{
    bool eraseCurrent = false;
    bool erasing = false;
    bool blank = false;
    bool cutPlanes = false;
    bool paintedOnly = false;
    bool flat = false;
};
VE_API uint32_t StrokeFlags(uint16_t maskID, const StrokeSwitches& switches);
// A brush step as peers receive it: the orientation with the brush type in its last float.
VE_API MaskStroke PaintStroke(const glm::vec3& position, float radius, uint32_t flags,
                              const glm::mat4& orientation, int brushType);
// The stroke that clears a mask inside the region on every participant.
VE_API MaskStroke ClearStroke(uint16_t maskID);
// The 84 bytes of a stroke, little-endian, as the session sends them.
VE_API std::string StrokeBytes(const MaskStroke& stroke);
// False for a stroke whose numbers are not all finite (peers refuse those).
VE_API bool IsFiniteStroke(const MaskStroke& stroke);

// The colour of a mask from its colour word (red in the lowest byte, 0 for none), the label
// palette's colour of ((id - 1) mod 24) + 1 when it has none; alpha 255.
VE_API glm::ivec4 MaskColor(uint32_t colorWord, int id);
// Whether a colour word marks its mask hidden. The word's top byte is the colour's alpha as
// the project's colour map stores it (255 for each colour the map was made with, 0 for a
// colour given without one), and hiding flips its bit 31: a mask is hidden when bit 31
// differs from bit 30. So the map's opaque colours read as shown, a word without alpha
// reads as shown until bit 31 is set, and flipping the bit twice gives the word back.
constexpr uint32_t kMaskHiddenBit = 0x80000000u;
inline bool IsMaskHidden(uint32_t colorWord)
{
    return ((colorWord >> 31) & 1u) != ((colorWord >> 30) & 1u);
}
// The word of the mask shown when it was hidden, hidden when it was shown.
inline uint32_t ToggleMaskHidden(uint32_t colorWord)
{
    return colorWord ^ kMaskHiddenBit;
}
// Eight hex digits of a colour (with its alpha).
VE_API std::string HexColor(const glm::ivec4& color);

// Mask ids are 16 bits: after 65535 comes 1, before 1 (and 0) comes 65535.
inline int NextMaskID(int id)
{
    return id >= 65535 ? 1 : id + 1;
}
inline int PreviousMaskID(int id)
{
    return id == 1 ? 65535 : int(uint16_t(id - 1));
}

// A whole decimal integer (sign allowed) and nothing else; nothing otherwise.
VE_API std::optional<int> ParseInt(const std::string& text);
// A mask id from a menu or a peer: 0 to 65535, nothing otherwise.
VE_API std::optional<uint16_t> ParseMaskID(const std::string& text);

// "#3" for a stored region, "OV#2" for the overlap region -2.
VE_API std::string RoiRowName(int id);
// The proofreading session's time: "5s", "1:5", "1:0:5".
VE_API std::string SessionTimeText(double seconds);
// The dictated text without the characters a file name cannot hold: \ / : * " < > | .
VE_API std::string StripFileNameCharacters(const std::string& text);

// The surfaces' smoothness setting from the slider (0 to 12, halves away from zero).
VE_API float Smoothness(float value);
// The depth slider's value kept within 0 to 2.
VE_API float Depth(float value);
// The number of levels the depth setting shows, and the depth the surfaces are made with.
VE_API int DepthLevels(int pyramidHeight, float depth);
VE_API int SurfaceDepth(int pyramidHeight, float depth);

// The voxels where some channel's value lies strictly between the thresholds: an R8 raster
// of the image's size, 1 there; `count` receives how many. Channels are read as unsigned
// integers of the image's bytes per voxel divided by `channels` (1, 2 or 4 bytes; other
// sizes mark nothing).
VE_API Raster SupervoxelCandidates(const Raster& image, int channels, double lower, double upper,
                                   size_t& count);
} // namespace RoiToolRules
