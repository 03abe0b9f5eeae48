// A participant's avatar as it arrives from the avatar service: parsed by tinygltf from the
// bytes alone and checked whole, as the avatar manager's pool task does; a model that passes
// is then loaded by the manager itself, uploaded to the GPU and drawn (sparse values written
// into their dense copies, every node, mesh, attribute and morph target bound), so that the
// sanitizers see every read the check vouched for.
#include "avatarmanager/AvatarManager.h"
#include "avatarmanager/AvatarModel.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tinygltf::Model model;
    if (!Avatar::LoadAvatarModel(data, size, model).IsOk() || !Fuzz::UseHeadlessGL())
        return 0;
    // The own avatar's cache file in a state folder of the run's own.
    static Fuzz::TempFolder state("avatarstate");
    static const bool home = setenv("XDG_STATE_HOME", state.Path().c_str(), 1) == 0;
    (void)home;
    static AvatarManager avatars;
    const std::filesystem::path cached =
        Qe::FileSystem::GetAbsolutePath("avatars/avatar.glb", Qe::Location::LocalAppData);
    std::filesystem::create_directories(cached.parent_path());
    FILE* file = std::fopen(cached.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    avatars.AddModel(-1, "");
    avatars.WaitForTasks();
    avatars.Update(0.016f);
    static Qe::Camera camera;
    for (const Avatar::Emotion emotion : {Avatar::Neutral, Avatar::Angry})
        avatars.Draw(&camera, -1, glm::mat4(1.0f), 0.5f, emotion);
    return 0;
}
