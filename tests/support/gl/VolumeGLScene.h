#pragma once
// Header-only: the GL set-up of the volume-rendering tests (render schemes, voxel context);
// for tests that link the render schemes.
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace VeTest
{
// The engine scene with the resources the build authors (palettes, noise, shader
// variants), a sandboxed configuration and a home folder of its own (the user's palette
// folder lives under its Pictures). The catalogue of render schemes is emptied on both
// ends, while the context that owns its textures still exists.
class VolumeGLScene
{
public:
    explicit VolumeGLScene(int width = 64, int height = 64) : m_scene(width, height)
    {
        static const bool registered = []
        {
            Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
            return true;
        }();
        (void)registered;
        Remember("HOME", m_home);
        Remember("XDG_CONFIG_HOME", m_configHome);
        setenv("HOME", m_folder.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_folder.Path() / ".config").c_str(), 1);
        EmptyCatalogue();
    }
    ~VolumeGLScene()
    {
        EmptyCatalogue();
        Restore("HOME", m_home);
        Restore("XDG_CONFIG_HOME", m_configHome);
    }

    bool Valid() const { return m_scene.Valid(); }
    const std::string& Error() const { return m_scene.Error(); }
    EngineScene& Scene() { return m_scene; }
    std::filesystem::path PaletteFolder() const
    {
        return m_folder.Path() / "Pictures" / "Veltrin" / "VeltrinColorMaps";
    }

    static void EmptyCatalogue()
    {
        RenderSchemes::Free();
        RenderSchemes::GetRenders().clear();
        RenderSchemes::GetOldPalettes().clear();
        RenderSchemes::GetPaletteRaster().clear();
    }

private:
    static void Remember(const char* name, std::optional<std::string>& value)
    {
        if (const char* v = std::getenv(name))
            value = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    EngineScene m_scene;
    ConfigSandbox m_config;
    TempDir m_folder;
    std::optional<std::string> m_home;
    std::optional<std::string> m_configHome;
};
} // namespace VeTest
