#include "qeframework/qetexture/TextureManager.h"

#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetexture/PVRReader.h"

#include <filesystem>

TextureManager& TextureManager::Instance()
{
    static TextureManager manager;
    return manager;
}

void TextureManager::SetPath(const std::string& folder)
{
    m_folder = folder;
}

Qe::TexturePtr TextureManager::GetTexture(const std::string& name, bool sRGB)
{
    std::weak_ptr<Qe::Texture>& entry = m_cache[name];
    if (Qe::TexturePtr held = entry.lock())
        return held;
    Qe::TexturePtr texture = Load(name, sRGB);
    entry = texture;
    return texture;
}

Qe::TexturePtr TextureManager::Load(const std::string& name, bool sRGB)
{
    Qe::TexturePtr texture = Qe::Texture::Create();
    const std::filesystem::path path = std::filesystem::path(m_folder) / name;
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::Resources);
    VEASSERT(file.Valid(), "Texture '%s' can not be found.", name.c_str());
    Qe::PVRReader(file, *texture, sRGB);
    return texture;
}
