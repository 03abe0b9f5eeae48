// A card's bytes from the card store or a card file: a card reads whole or throws, and a
// card read writes bytes that read back to the same card.
#include "studio/CardRecord.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace
{
Qe::FileHandle MemoryOf(const char* bytes, size_t size)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes, size);
    file.Seek(0);
    return file;
}

bool HasNaN(const CardRecord& card)
{
    for (int i = 0; i < 3; ++i)
        if (std::isnan(card.m_user_position[i]) || std::isnan(card.m_scene_position[i]) ||
            std::isnan(card.m_scene_scale[i]) || std::isnan(card.m_position_2[i]) ||
            std::isnan(card.m_scale_2[i]))
            return true;
    for (int i = 0; i < 4; ++i)
        if (std::isnan(card.m_user_rotation[i]) || std::isnan(card.m_scene_rotation[i]) ||
            std::isnan(card.m_rotation_2[i]))
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CardRecord card;
    try
    {
        ReadCardRecord(MemoryOf(reinterpret_cast<const char*>(data), size), card);
    }
    catch (const std::runtime_error&)
    {
        if (!(card == CardRecord()))
            std::abort(); // a failed read changed the card
        return 0;
    }
    Qe::FileHandle written(std::make_unique<MemoryFileAppenable>(), "");
    WriteCardRecord(written, card);
    written.Seek(0);
    CardRecord back;
    ReadCardRecord(written, back);
    // An attached project read without a pose is not written again.
    if (!card.m_hasPose)
        back.m_has_2 = card.m_has_2, back.m_position_2 = card.m_position_2,
        back.m_rotation_2 = card.m_rotation_2, back.m_scale_2 = card.m_scale_2,
        back.m_shaderSettings_2 = card.m_shaderSettings_2,
        back.m_projectName_2 = card.m_projectName_2;
    if (!HasNaN(card) && !(back == card))
        std::abort();
    return 0;
}
