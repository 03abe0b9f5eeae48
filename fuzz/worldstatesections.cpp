// A serialised section buffer (the second half of every snapshot) as outside input:
// refused with a reason, or decoded into a buffer whose every section decodes and which
// serialises to the same bytes; then each section's getter runs over it, and the
// whiteboard strokes of a peer go through the tablet's clipping, after which every kept
// stroke must be safe to draw.
#include "statesync/RecordLists.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"
#include "virtualdisplay/Tablet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void CheckStrokes(const StateSync::SectionedBuffer& sections)
{
    StateSync::WhiteboardStrokes strokes;
    if (!StateSync::WorldStateFields::GetStrokeListField(
            sections, StateSync::WhiteboardStrokesSection, strokes))
        return;
    const glm::ivec2 board(Tablet::kBoardWidth, Tablet::kBoardHeight);
    for (WhiteboardStroke stroke : strokes)
    {
        if (!Tablet::ClipStroke(stroke, board))
            continue;
        if (!std::isfinite(stroke.radius) || stroke.radius < 0.0f ||
            stroke.radius > Tablet::kMaxStrokeRadius)
            std::abort();
        for (int c = 0; c < 4; ++c)
            if (stroke.color[c] < 0 || stroke.color[c] > 255)
                std::abort();
        // Ends lie on the board grown by the pen's reach (and a pixel of rounding).
        const int reach = int(std::ceil(stroke.radius)) + 2;
        for (const glm::ivec2& p : {stroke.point1, stroke.point2})
            if (p.x < -reach || p.y < -reach || p.x > board.x + reach || p.y > board.y + reach)
                std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateSync::SectionedBuffer target;
    if (!StateSync::DecodeSectionedBuffer(data, size, target).IsOk())
        return 0;
    // A buffer of all 31 sections serialises to the same bytes; an older one of fewer
    // sections comes back with its missing sections at the last one's start.
    uint64_t count = 0;
    std::memcpy(&count, data, sizeof count);
    const std::vector<uint8_t> again = StateSync::SerialiseSections(target);
    if (count == uint64_t(StateSync::SectionedBuffer::k_sectionCount) &&
        (again.size() != size || std::memcmp(again.data(), data, size) != 0))
        std::abort();
    for (int i = 0; i < StateSync::SectionedBuffer::k_sectionCount; ++i)
        if (!StateSync::WorldStateFields::CheckSection(target, i))
            std::abort();
    StateSync::StringList texts;
    StateSync::WorldStateFields::GetStringListField(target, StateSync::UserGeometrySection, texts);
    StateSync::Labels labels;
    StateSync::WorldStateFields::GetLabelListField(target, StateSync::LabelsSection, labels);
    Raster palette;
    StateSync::WorldStateFields::GetRasterField(target, StateSync::PaletteRasterSection, palette);
    CheckStrokes(target);
    return 0;
}
