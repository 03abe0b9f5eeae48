#include "statesync/WorldState.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace StateSync
{
namespace
{
Qe::FileHandle ZeroFile(size_t size)
{
    auto file = std::make_unique<MemoryFileAppenable>();
    if (size > 0)
    {
        const std::vector<char> zeros(size, 0);
        file->Write(zeros.data(), size);
    }
    file->Seek(0);
    return Qe::FileHandle(std::move(file), "");
}

void WriteDefaults(char* block)
{
    using B = WorldStateBlock;
    glm::mat4 projection(1.0f);
    projection[3][3] = 1.2f;
    StoreField(block, B::ProjectTransformation, projection);
    StoreField(block, B::AttachedProjectTransformation, projection);
    for (size_t offset :
         {B::ShaderVariant, B::ShaderRenderID, B::ColorPalette, B::AttachedShaderVariant,
          B::AttachedShaderRenderID, B::AttachedColorPalette, B::SkyboxID})
        StoreField<int32_t>(block, offset, -1);
    StoreField(block, B::ColorMatrix, glm::ivec4(-1));
    StoreField(block, B::AttachedColorMatrix, glm::ivec4(-1));
    StoreField<int32_t>(block, B::Version, B::k_version);
    StoreField<uint32_t>(block, B::UserColors, 0xFFDDDDDDu);
    StoreField<uint8_t>(block, B::IsRoomOn, 1);
    StoreField(block, B::RoomBrightness, 1.0f);
    StoreField<uint8_t>(block, B::UseAutoBrightness, 1);
    StoreField<int32_t>(block, B::IsShowingMasks, 60);
    StoreField(block, B::DroneCameraTransform, glm::mat4(1.0f));
    for (int slot = 0; slot < B::k_slots; ++slot)
        StoreField<uint8_t>(block, B::HardwareType + size_t(slot), 6);
}
} // namespace

WorldState::WorldState() = default;

void WorldState::Reset()
{
    m_fields = ZeroFile(WorldStateBlock::k_size);
    WriteDefaults(m_fields.GetPointer());
    m_audio = ZeroFile(k_audioBytes);
    m_sections = SectionedBuffer();
    m_supplementalImageName.clear();
    m_supplementalImage = ZeroFile(0);
    m_changed = false;
}

void WorldState::Clone(WorldState& destination) const
{
    destination.Reset();
    if (const char* block = GetFieldData())
        std::memcpy(destination.m_fields.GetPointer(), block, WorldStateBlock::k_size);
    SectionedBuffer sections(m_sections);
    destination.m_sections = sections;
    destination.m_supplementalImageName = m_supplementalImageName;
    destination.m_supplementalImage = m_supplementalImage;
}

char* WorldState::GetFieldData()
{
    return m_fields.Valid() ? m_fields.GetPointer() : nullptr;
}

const char* WorldState::GetFieldData() const
{
    return m_fields.Valid() ? m_fields.GetPointerConst() : nullptr;
}
} // namespace StateSync
