#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "statesync/SectionedBuffer.h"
#include "statesync/WorldStateBlock.h"

#include <string>

namespace StateSync
{
// The whole shared state of a session: the field block (fixed-size values at the offsets
// of WorldStateBlock), the audio block (the latest audio frame of every slot), the
// supplemental image shown to the room, and the sections of the variable-size values.
// Readers take values straight from the field block and the sections; state messages and
// the session client change them.
//
// A new object has no files: Reset makes them (Core resets its world state at once).
// Copies (construction and assignment) share the field block, the audio block and the
// supplemental image with the source; construction gives the copy its own sections.
// Clone makes an independent copy.
class VE_API WorldState
{
public:
    // Audio block: 32 frames of 2,720 bytes (1,354 int16 samples, 4 filler bytes, an f64
    // timestamp), then an int32 that stays 0.
    static constexpr size_t k_audioFrameBytes = 2720;
    static constexpr size_t k_audioBytes = 32 * k_audioFrameBytes + 4;

    WorldState();

    // Fresh files: the field block with its defaults, a zero audio block, default sections,
    // no supplemental image; m_changed false.
    void Reset();
    // Resets destination, then gives it this state's field bytes in its own block, its own
    // copy of the sections, the image name, and a share of the image file.
    void Clone(WorldState& destination) const;

    // The 8,210 field bytes (null before the first Reset).
    char* GetFieldData();
    const char* GetFieldData() const;

    // A value of the field block at its offset; nothing (a zero value) before Reset.
    template <typename T> T Get(size_t offset) const
    {
        const char* block = GetFieldData();
        return block ? LoadField<T>(block, offset) : T{};
    }
    template <typename T> void Set(size_t offset, const T& value)
    {
        if (char* block = GetFieldData())
            StoreField(block, offset, value);
    }

    Qe::FileHandle m_fields;
    Qe::FileHandle m_audio;
    std::string m_supplementalImageName;
    Qe::FileHandle m_supplementalImage;
    SectionedBuffer m_sections;
    // Set when a received or replayed state message was applied; the application's frame
    // clears it once the frame's readers have followed the state.
    bool m_changed = false;
};
} // namespace StateSync
