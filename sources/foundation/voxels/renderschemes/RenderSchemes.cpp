#include "foundation/voxels/renderschemes/RenderSchemes.h"

#include "foundation/voxels/renderschemes/SchemeFile.h"
#include "foundation/voxels/renderschemes/detail/PaletteImages.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <json/json.h>
#include <set>

const char* const RenderSchemes::k_transferFunctionPaletteID = "transfer";

namespace
{
constexpr int kBuiltInPalettes = 16;

std::string ReadWholeFile(const Qe::FileHandle& file)
{
    std::string text(file.GetSize(), '\0');
    file.Seek(0);
    if (!text.empty() && !file.Read(text.data(), text.size()))
        text.clear();
    return text;
}

void LoadBuiltInPalettes()
{
    for (int n = 1; n <= kBuiltInPalettes; ++n)
    {
        const std::string name = "ColorMap_" + std::to_string(n) + ".pvr";
        Qe::TexturePtr texture = TextureManager::Instance().GetTexture(name, false);
        const Raster pixels = PaletteImages::ReadBack(texture);
        if (!pixels.Valid())
        {
            VE_LOG_WARNING("Palette %s left out: no PVR texture of a usable size", name.c_str());
            continue;
        }
        const std::string id = PaletteImages::Id(pixels.GetData(), pixels.GetDataSize());
        RenderSchemes::GetPalettes().emplace(id, texture);
        RenderSchemes::GetOldPalettes().emplace(n - 1, id);
    }
}

void LoadUserPalettes()
{
    namespace fs = std::filesystem;
    // The user's palette folder is made (with the pictures folder) for the user to fill.
    std::error_code error;
    const fs::path folder =
        Qe::FileSystem::GetAbsolutePath("VeltrinColorMaps", Qe::Location::UserPictures);
    fs::create_directories(folder, error);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".png")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        Ve::Result<PaletteImages::Image> image = PaletteImages::ReadPng(file);
        if (!image)
        {
            VE_LOG_WARNING("Palette %s left out: %s", file.string().c_str(),
                           image.Reason().c_str());
            continue;
        }
        const std::string id = PaletteImages::Id(image->pixels.data(), image->pixels.size());
        RenderSchemes::GetPalettes().emplace(id, PaletteImages::Upload(*image));
        RenderSchemes::GetPaletteRaster().emplace(
            id, PaletteImages::ToRaster(*image).Resize(glm::ivec3(1, 255, 1), true));
    }
}
} // namespace

std::vector<RenderSchemes::Render>& RenderSchemes::GetRenders()
{
    static std::vector<Render> renders;
    return renders;
}

std::map<std::string, Qe::TexturePtr>& RenderSchemes::GetPalettes()
{
    static std::map<std::string, Qe::TexturePtr> palettes;
    return palettes;
}

std::map<int, std::string>& RenderSchemes::GetOldPalettes()
{
    static std::map<int, std::string> oldPalettes;
    return oldPalettes;
}

std::map<std::string, Raster>& RenderSchemes::GetPaletteRaster()
{
    static std::map<std::string, Raster> rasters;
    return rasters;
}

void RenderSchemes::OpenSchemeFile(const char* path)
{
    Print(LogLevel::Info, "Reading SchemeFile: %s", path);
    const Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::Resources);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", path);
        return;
    }
    Ve::Result<SchemeFile::Document> document = SchemeFile::Parse(ReadWholeFile(file));
    if (!document)
    {
        VE_LOG_ERROR("%s", document.Reason().c_str());
        return;
    }
    // A second reading replaces the renders rather than appending them again.
    std::vector<Render>& renders = GetRenders();
    renders.clear();
    Print(LogLevel::Info, "loading: renderArray");
    for (Render& render : document->renders)
    {
        Print(LogLevel::Info, "render: %s", render.GetName().c_str());
        renders.push_back(std::move(render));
    }
    for (Render& render : renders)
        render.Reload(document->globalOptions);
    LoadBuiltInPalettes();
    LoadUserPalettes();
}

void RenderSchemes::Free()
{
    GetPalettes().clear();
}

RenderSchemes::RenderSchemes()
{
    m_renders = GetRenders();
    m_palettes = GetPalettes();
    m_oldPalettes = GetOldPalettes();
    m_paletteRasters = GetPaletteRaster();
    ActivateRender(0, false);
    m_currentPaletteID.clear();
}

RenderSchemes::~RenderSchemes() = default;
RenderSchemes::RenderSchemes(const RenderSchemes& other) = default;
RenderSchemes& RenderSchemes::operator=(const RenderSchemes& other) = default;

RenderSchemes::Render* RenderSchemes::GetRender(int index)
{
    if (index < 0 || index >= GetRenderCount())
        return nullptr;
    return &m_renders[size_t(index)];
}

RenderSchemes::Render* RenderSchemes::GetCurrentRender()
{
    return GetRender(m_currentRenderID);
}

RenderSchemes::Render* RenderSchemes::GetSliceRender()
{
    return GetRender(3);
}

void RenderSchemes::ActivateRender(int index, bool plain)
{
    Render* target = GetRender(index);
    if (!target)
    {
        // An empty catalogue has nothing to activate; a host's wrong index is reported.
        if (GetRenderCount() > 0)
            VE_LOG_WARNING("RenderSchemes: there is no render %d (of %d)", index, GetRenderCount());
        return;
    }
    if (plain)
    {
        m_currentRenderID = index;
        target->ActivateVariant();
        return;
    }
    Json::Value sliders;
    std::map<std::string, bool> options;
    if (Render* current = GetCurrentRender())
    {
        sliders = current->Serialize();
        for (const Render::Option& option : current->GetOptions())
            options[option.name] = current->IsOptionEnabled(option.name);
    }
    m_currentRenderID = index;
    target->Deserialize(sliders);
    for (const auto& [name, enabled] : options)
        target->EnableOption(name, enabled, true);
    target->ActivateVariant();
}

void RenderSchemes::IncreaseCurrentRender()
{
    if (GetRenderCount() == 0)
        return;
    m_currentRenderID = (m_currentRenderID + 1) % GetRenderCount();
    ActivateRender(m_currentRenderID, false);
}

void RenderSchemes::DecreaseCurrentRender()
{
    if (GetRenderCount() == 0)
        return;
    m_currentRenderID = (m_currentRenderID - 1 + GetRenderCount()) % GetRenderCount();
    ActivateRender(m_currentRenderID, false);
}

void RenderSchemes::ApplyCurrentRender()
{
    if (Render* render = GetCurrentRender())
        render->Apply();
}
