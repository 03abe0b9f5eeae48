#pragma once
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateRecord.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace WorldStateTest
{
using Bytes = std::vector<uint8_t>;

inline Qe::FileHandle MemoryStream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

inline Bytes Contents(const Qe::FileHandle& file)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return Bytes(p, p + file.GetSize());
}

inline Bytes Record(StateSync::WorldState& state)
{
    Qe::FileHandle file = MemoryStream();
    QeSerialisation::Write(file, state);
    return Contents(file);
}

inline Bytes FieldBlock(const StateSync::WorldState& state)
{
    const auto* p = reinterpret_cast<const uint8_t*>(state.GetFieldData());
    return Bytes(p, p + StateSync::WorldStateBlock::k_size);
}

// Appends little-endian values.
struct Writer
{
    Bytes bytes;
    template <typename T> Writer& Put(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        // Grown and copied into rather than inserted: GCC 12 warns of a null source in the
        // vector's out-of-line range insert, on a path that never runs.
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, p, sizeof(T));
        return *this;
    }
    Writer& Raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};
} // namespace WorldStateTest
