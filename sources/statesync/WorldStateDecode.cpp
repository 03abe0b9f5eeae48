#include "statesync/WorldStateDecode.h"

#include "multiplayer/bdelta/BDelta.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateFields.h"
#include "statesync/WorldStateRecord.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace StateSync
{
namespace
{
// A reading view of outside bytes; the view never writes.
Qe::FileHandle View(const void* data, size_t size)
{
    return Qe::FileHandle(std::make_unique<MemoryFileNoCopy>(const_cast<void*>(data), size), "");
}

Ve::Status CheckSections(const SectionedBuffer& buffer)
{
    for (int i = 0; i < SectionedBuffer::k_sectionCount; ++i)
        if (!WorldStateFields::CheckSection(buffer, i))
            return Ve::Status::Error("World state section " + std::to_string(i) + " is damaged");
    return Ve::Status::Ok();
}

Ve::Status ReadRecord(const void* data, size_t size, WorldState& scratch, size_t& consumed)
{
    if (!data && size > 0)
        return Ve::Status::Error("No world state bytes");
    Qe::FileHandle file = View(data, size);
    try
    {
        QeSerialisation::Serialiser s(file, false);
        ReadWorldState(s, scratch);
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(std::string("World state record refused: ") + e.what());
    }
    consumed = file.Tell();
    return CheckSections(scratch.m_sections);
}

const char* PatchFailure(int code)
{
    switch (code)
    {
    case 1:
        return "out of memory";
    case 2:
        return "the patch is invalid";
    default:
        return "the patch runs past its base";
    }
}

// The patched bytes, or the reason there are none.
Ve::Result<std::vector<uint8_t>> Patch(const void* base, size_t baseSize, const void* patch,
                                       size_t size)
{
    void* out = nullptr;
    size_t outSize = 0;
    const int code = bdelta_apply_patch(base, baseSize, patch, size, &out, &outSize);
    if (code != 0)
        return Ve::Status::Error(PatchFailure(code));
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outSize);
    std::free(out);
    return bytes;
}

Ve::Result<std::vector<uint8_t>> Diff(const void* a, size_t aSize, const void* b, size_t bSize)
{
    void* patch = nullptr;
    size_t size = 0;
    if (bdelta_create_patch(a, aSize, b, bSize, &patch, &size) != 0)
        return Ve::Status::Error("Out of memory for a world-state delta");
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(patch), static_cast<uint8_t*>(patch) + size);
    std::free(patch);
    return bytes;
}

std::vector<char> FieldBytes(const WorldState& state)
{
    const char* block = state.GetFieldData();
    if (block)
        return std::vector<char>(block, block + WorldStateBlock::k_size);
    WorldState fresh;
    fresh.Reset();
    return FieldBytes(fresh);
}
} // namespace

Ve::Status DecodeWorldStateRecord(const void* data, size_t size, WorldState& target,
                                  size_t* consumed)
{
    WorldState scratch;
    size_t read = 0;
    Ve::Status status = ReadRecord(data, size, scratch, read);
    if (!status)
        return status;
    scratch.Clone(target);
    if (consumed)
        *consumed = read;
    return Ve::Status::Ok();
}

Ve::Status DecodeSectionedBuffer(const void* data, size_t size, SectionedBuffer& target)
{
    if (!data && size > 0)
        return Ve::Status::Error("No section bytes");
    Qe::FileHandle file = View(data, size);
    SectionedBuffer scratch;
    try
    {
        QeSerialisation::Serialiser s(file, false);
        uint64_t count = 0;
        s.m_file.ReadUInt64(count);
        if (count > uint64_t(SectionedBuffer::k_sectionCount))
            return Ve::Status::Error("World state sections from a newer version");
        file.Seek(0);
        ReadSectionedBuffer(s, scratch);
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(std::string("World state sections refused: ") + e.what());
    }
    if (file.Tell() != size)
        return Ve::Status::Error("World state sections followed by stray bytes");
    Ve::Status status = CheckSections(scratch);
    if (!status)
        return status;
    target = SectionedBuffer(scratch);
    return Ve::Status::Ok();
}

Ve::Status CheckSectionEncoding(int index, const void* data, size_t size, size_t* consumed)
{
    if (index < 0 || index >= SectionedBuffer::k_sectionCount)
        return Ve::Status::Error("No section " + std::to_string(index));
    if (!data && size > 0)
        return Ve::Status::Error("No section bytes");
    Qe::FileHandle file = View(data, size);
    if (!WorldStateFields::DecodeValue(index, file))
        return Ve::Status::Error("Section " + std::to_string(index) + " value is damaged");
    if (consumed)
        *consumed = file.Tell();
    return Ve::Status::Ok();
}

std::vector<uint8_t> SerialiseSections(const SectionedBuffer& buffer)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Serialiser s(file, true);
    SectionedBuffer shared = buffer;
    WriteSectionedBuffer(s, shared);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

Ve::Result<SnapshotDelta> MakeSnapshotDelta(const WorldState& base, const WorldState& current)
{
    const std::vector<char> a = FieldBytes(base);
    const std::vector<char> b = FieldBytes(current);
    Ve::Result<std::vector<uint8_t>> fields = Diff(a.data(), a.size(), b.data(), b.size());
    if (!fields.IsOk())
        return fields.GetStatus();
    const std::vector<uint8_t> oldSections = SerialiseSections(base.m_sections);
    const std::vector<uint8_t> newSections = SerialiseSections(current.m_sections);
    Ve::Result<std::vector<uint8_t>> sections =
        Diff(oldSections.data(), oldSections.size(), newSections.data(), newSections.size());
    if (!sections.IsOk())
        return sections.GetStatus();
    SnapshotDelta delta;
    delta.fields = std::move(*fields);
    delta.sections = std::move(*sections);
    return delta;
}

Ve::Status ApplySnapshotDelta(const WorldState& base, const void* fieldPatch, size_t fieldPatchSize,
                              const void* sectionPatch, size_t sectionPatchSize, WorldState& target)
{
    const std::vector<char> oldFields = FieldBytes(base);
    Ve::Result<std::vector<uint8_t>> fields =
        Patch(oldFields.data(), oldFields.size(), fieldPatch, fieldPatchSize);
    if (!fields.IsOk())
        return Ve::Status::Error("Field block delta refused: " + fields.GetStatus().Reason());
    if (fields->size() != WorldStateBlock::k_size)
        return Ve::Status::Error("Field block delta refused: it makes " +
                                 std::to_string(fields->size()) +
                                 " bytes, not 8210 (made for another base?)");
    const std::vector<uint8_t> oldSections = SerialiseSections(base.m_sections);
    Ve::Result<std::vector<uint8_t>> sections =
        Patch(oldSections.data(), oldSections.size(), sectionPatch, sectionPatchSize);
    if (!sections.IsOk())
        return Ve::Status::Error("Section delta refused: " + sections.GetStatus().Reason());
    SectionedBuffer decoded;
    Ve::Status status = DecodeSectionedBuffer(sections->data(), sections->size(), decoded);
    if (!status)
        return Ve::Status::Error("Section delta refused (made for another base?): " +
                                 status.Reason());
    // The target takes the decoded sections' stream as it is (nothing else holds it) and the
    // base's image: a clone of the base, overwritten, and a clone of that cost two copies
    // of every section's bytes per delta.
    target.Reset();
    std::memcpy(target.GetFieldData(), fields->data(), WorldStateBlock::k_size);
    target.m_sections = decoded;
    target.m_supplementalImageName = base.m_supplementalImageName;
    target.m_supplementalImage = base.m_supplementalImage;
    return Ve::Status::Ok();
}
} // namespace StateSync
