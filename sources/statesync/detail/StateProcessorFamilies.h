#pragma once
// The families the state processors belong to: how a body is read and where its value
// goes. Each processor class (StateProcessors.cpp) is one family with its code, type and
// place. Every family reads the whole body first and stores afterwards, so a body that
// cannot be read leaves the world state as it was.
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "statesync/IStateProcessor.h"
#include "statesync/RecordLists.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace StateSync::Processors
{
constexpr int32_t k_lastSlot = WorldStateBlock::k_slots - 1;
// The longest audio frame a record holds: 1,354 samples of 16 bits.
constexpr int32_t k_maxAudioBytes = 2708;
// The audio bytes a record has room for before its timestamp.
constexpr size_t k_audioArea = 2712;
// The largest supplemental image taken from a peer.
constexpr uint64_t k_maxImageBytes = uint64_t(64) << 20;

// The two corners of the region of interest.
struct Corners
{
    glm::vec3 minimum{0.0f};
    glm::vec3 maximum{0.0f};
};
static_assert(sizeof(Corners) == 24);

inline Ve::Status EndsEarly(int32_t code)
{
    return Ve::Status::Error("State " + std::to_string(code) + ": the body ends early");
}

inline Ve::Status Dropped(int32_t code, const char* why)
{
    return Ve::Status::Error("State " + std::to_string(code) + ": " + why + "; nothing stored",
                             StateProcessorRegister::k_valueDropped);
}

inline size_t Remaining(const Qe::FileHandle& stream)
{
    const size_t size = stream.GetSize();
    const size_t position = stream.Tell();
    return position < size ? size - position : 0;
}

// A value's own little-endian bytes. T is a plain value (never bool: a byte other than
// 0 or 1 is no bool).
template <typename T> bool ReadRaw(const Qe::FileHandle& stream, T& value)
{
    static_assert(!std::is_same_v<T, bool>);
    size_t count = 0;
    return stream.Read(reinterpret_cast<char*>(&value), sizeof(T), &count) && count == sizeof(T);
}

// An encoded value (string, list, map, raster, record) through its serialisation, whose
// reads check every count and length against the bytes left.
template <typename T> Ve::Status Decode(int32_t code, const Qe::FileHandle& stream, T& value)
{
    try
    {
        QeSerialisation::Read(stream, value);
        return Ve::Status::Ok();
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error("State " + std::to_string(code) + ": " + e.what());
    }
}

inline bool IsSlot(int32_t slot)
{
    return static_cast<uint32_t>(slot) <= static_cast<uint32_t>(k_lastSlot);
}

// Whether every number of a value is finite: peers' values that are not stay out of the
// world state (the stored one is kept).
inline bool Finite(float value)
{
    return std::isfinite(value);
}
inline bool Finite(double value)
{
    return std::isfinite(value);
}
template <typename T>
requires std::is_integral_v<T>
bool Finite(T)
{
    return true;
}
template <glm::length_t L, typename T, glm::qualifier Q> bool Finite(const glm::vec<L, T, Q>& value)
{
    for (glm::length_t i = 0; i < L; ++i)
        if (!Finite(value[i]))
            return false;
    return true;
}
template <glm::length_t C, glm::length_t R, typename T, glm::qualifier Q>
bool Finite(const glm::mat<C, R, T, Q>& value)
{
    for (glm::length_t c = 0; c < C; ++c)
        if (!Finite(value[c]))
            return false;
    return true;
}
inline bool Finite(const Corners& value)
{
    return Finite(value.minimum) && Finite(value.maximum);
}
template <size_t N> bool Finite(const std::array<uint8_t, N>&)
{
    return true;
}

// Fixed value (and the whole value of one user): one value at its place in the field
// block.
template <class Base, int32_t Code, typename T, size_t Offset> class FixedValue : public Base
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        T value{};
        if (!ReadRaw(stream, value))
            return EndsEarly(Code);
        if (!Finite(value))
            return Dropped(Code, "a value is not a finite number");
        state->Set(Offset, value);
        return Ve::Status::Ok();
    }
};
template <int32_t Code, typename T, size_t Offset>
using Fixed = FixedValue<IStateProcessorGlobal, Code, T, Offset>;
template <int32_t Code, typename T, size_t Offset>
using WholeFromUser = FixedValue<IStateProcessorUser, Code, T, Offset>;

// Guarded matrix: a matrix of zeros is no placement and leaves the stored one.
template <int32_t Code, size_t Offset> class GuardedMatrix : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        glm::mat4 value(0.0f);
        if (!ReadRaw(stream, value))
            return EndsEarly(Code);
        if (!Finite(value))
            return Dropped(Code, "a value is not a finite number");
        if (value != glm::mat4(0.0f))
            state->Set(Offset, value);
        return Ve::Status::Ok();
    }
};

// Per-user value: entry `slot` of an array of 32 in the field block.
template <int32_t Code, typename T, size_t Offset> class PerUserValue : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        T value{};
        if (!ReadRaw(stream, slot) || !ReadRaw(stream, value))
            return EndsEarly(Code);
        if (!IsSlot(slot))
            return Dropped(Code, "the slot is outside 0-31");
        if (!Finite(value))
            return Dropped(Code, "a value is not a finite number");
        state->Set(Offset + sizeof(T) * size_t(slot), value);
        return Ve::Status::Ok();
    }
};

// Per-user bit: bit `slot` of a 32-bit mask, set or cleared by a flag byte.
template <int32_t Code, size_t Offset> class PerUserBit : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        uint8_t flag = 0;
        if (!ReadRaw(stream, slot) || !ReadRaw(stream, flag))
            return EndsEarly(Code);
        if (!IsSlot(slot))
            return Dropped(Code, "the slot is outside 0-31");
        const uint32_t bit = 1u << uint32_t(slot);
        const uint32_t mask = state->Get<uint32_t>(Offset);
        state->Set<uint32_t>(Offset, flag != 0 ? mask | bit : mask & ~bit);
        return Ve::Status::Ok();
    }
};

template <typename T> struct IsCounted : std::false_type
{
};
template <typename T, typename A> struct IsCounted<std::vector<T, A>> : std::true_type
{
};
template <typename K, typename V, typename C, typename A>
struct IsCounted<std::map<K, V, C, A>> : std::true_type
{
};

// The count that starts a list or map body, checked before anything is made of it: every
// entry of the lists and maps peers send takes at least 4 bytes.
inline Ve::Status CheckCount(int32_t code, const Qe::FileHandle& stream)
{
    const size_t start = stream.Tell();
    int32_t count = 0;
    if (!ReadRaw(stream, count))
        return EndsEarly(code);
    const size_t left = Remaining(stream);
    stream.Seek(start);
    if (count < 0 || uint64_t(count) * 4u > left)
        return Ve::Status::Error("State " + std::to_string(code) + ": a count of " +
                                 std::to_string(count) + " does not fit the bytes left");
    return Ve::Status::Ok();
}

// Section replace: the body is the section's new value.
template <int32_t Code, int Section, typename T, bool (*Setter)(SectionedBuffer&, int, const T&)>
class SectionReplace : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        if constexpr (IsCounted<T>::value)
            if (Ve::Status count = CheckCount(Code, stream); !count)
                return count;
        T value{};
        if (Ve::Status read = Decode(Code, stream, value); !read)
            return read;
        if (!Setter(state->m_sections, Section, value))
            return Ve::Status::Error("State " + std::to_string(Code) + ": section " +
                                     std::to_string(Section) + " could not be stored");
        return Ve::Status::Ok();
    }
};

// Entry `slot` of one of the 32-string sections. A section that does not decode or holds
// fewer entries (a foreign snapshot) is made whole first.
inline bool StoreSlotString(WorldState& state, int section, int32_t slot, const std::string& text)
{
    StringList list;
    if (!WorldStateFields::GetStringListField(state.m_sections, section, list))
        list.clear();
    if (list.size() < size_t(WorldStateBlock::k_slots))
        list.resize(size_t(WorldStateBlock::k_slots));
    list[size_t(slot)] = text;
    return WorldStateFields::SetStringListField(state.m_sections, section, list);
}

inline Ve::Status NotStored(int32_t code)
{
    return Ve::Status::Error("State " + std::to_string(code) + ": its section could not be stored");
}

// Per-user string: a slot and one text for a 32-string section.
template <int32_t Code, int Section> class PerUserString : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        std::string text;
        if (!ReadRaw(stream, slot))
            return EndsEarly(Code);
        if (Ve::Status read = Decode(Code, stream, text); !read)
            return read;
        if (!IsSlot(slot))
            return Dropped(Code, "the slot is outside 0-31");
        return StoreSlotString(*state, Section, slot, text) ? Ve::Status::Ok() : NotStored(Code);
    }
};

// Append: one record added to the end of a section's list.
template <int32_t Code, int Section, typename List,
          bool (*Getter)(const SectionedBuffer&, int, List&),
          bool (*Setter)(SectionedBuffer&, int, const List&)>
class AppendRecord : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        typename List::value_type record{};
        if (Ve::Status read = Decode(Code, stream, record); !read)
            return read;
        List list;
        if (!Getter(state->m_sections, Section, list))
            list.clear();
        list.push_back(record);
        return Setter(state->m_sections, Section, list) ? Ve::Status::Ok() : NotStored(Code);
    }
};
} // namespace StateSync::Processors
