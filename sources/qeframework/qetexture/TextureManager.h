#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <map>
#include <memory>
#include <string>

// The textures that ship with the program, PVR files under the resource folder
// "Textures/", loaded once per file name and shared while anyone holds them: the
// cache keeps only weak references, so a texture goes with its last user and the next
// request reads the file again. Created on first use; GL thread only, not locked.
class VE_API TextureManager
{
public:
    static TextureManager& Instance();

    // The folder joined in front of every name ("Textures/" in the application).
    void SetPath(const std::string& folder);
    const std::string& GetPath() const { return m_folder; }

    // The held texture of that name (whatever sRGB flag it was loaded with), else a
    // newly loaded one. Never null: a missing or unreadable file gives a texture
    // without an image, reported once per load.
    Qe::TexturePtr GetTexture(const std::string& name, bool sRGB);
    // A new texture read from the file, not cached.
    Qe::TexturePtr Load(const std::string& name, bool sRGB);

private:
    std::map<std::string, std::weak_ptr<Qe::Texture>> m_cache;
    std::string m_folder;
};
