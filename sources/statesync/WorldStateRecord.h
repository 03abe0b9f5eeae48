#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "statesync/SectionedBuffer.h"
#include "statesync/WorldState.h"

// The world-state record of narrations and presentations: the versioned field list, the
// serialised sections (uint64 count 31, 31 uint64 offsets, uint64 length, the bytes) and,
// from version 31 on, the supplemental image's name and bytes. A record is written in the
// version its field block holds, so a state read from an older record writes that layout
// again. Stream failures throw the serialisation error, as every record of QeSerialisation;
// the byte entries of WorldStateDecode.h refuse damaged outside input instead.
namespace StateSync
{
// Reading resets the state first, so fields an older record lacks keep their defaults.
VE_API void WriteWorldState(QeSerialisation::Serialiser& s, WorldState& state);
VE_API void ReadWorldState(QeSerialisation::Serialiser& s, WorldState& state);

// The field list alone, over the 8,210 bytes of a field block.
VE_API void WriteWorldStateFields(QeSerialisation::Serialiser& s, char* block);
VE_API void ReadWorldStateFields(QeSerialisation::Serialiser& s, char* block);

// The sections alone. A count above 31 is from a newer program: logged, nothing more read
// and the buffer kept. Offsets that run backwards or past the stored bytes throw.
VE_API void WriteSectionedBuffer(QeSerialisation::Serialiser& s, SectionedBuffer& buffer);
VE_API void ReadSectionedBuffer(QeSerialisation::Serialiser& s, SectionedBuffer& buffer);
} // namespace StateSync

namespace QeSerialisation
{
VE_API void Serialise(Serialiser& s, StateSync::WorldState& state);
} // namespace QeSerialisation
