// A participant's avatar as it arrives from the avatar service: parsed by tinygltf from the
// bytes alone and checked whole, as the avatar manager does before anything reaches the
// GPU. A model that passes has every index, range and stride the upload and the drawing
// read inside its buffers, which the walk below re-reads to let the sanitizers see it.
#include "avatarmanager/AvatarModel.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tinygltf::Model model;
    if (!Avatar::LoadAvatarModel(data, size, model).IsOk())
        return 0;
    volatile uint8_t sink = 0;
    for (const tinygltf::Accessor& accessor : model.accessors)
    {
        if (accessor.bufferView < 0 || accessor.count == 0)
            continue;
        const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
        const auto& bytes = model.buffers[size_t(view.buffer)].data;
        sink = sink ^ bytes[view.byteOffset + accessor.byteOffset];
        sink = sink ^ bytes[view.byteOffset + view.byteLength - 1];
    }
    return 0;
}
