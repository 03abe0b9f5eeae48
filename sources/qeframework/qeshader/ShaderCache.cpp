#include "qeframework/qeshader/ShaderCache.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"

#include <filesystem>

namespace
{
Qe::FileHandle OpenSource(const std::string& folder, const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::Resources);
    if (!file.Valid())
        return Qe::FileHandle(nullptr, path); // keeps the name for the report
    return file;
}
} // namespace

ShaderCache& ShaderCache::Instance()
{
    static ShaderCache cache;
    return cache;
}

void ShaderCache::SetPath(const std::string& folder)
{
    m_folder = folder;
}

Qe::Shader* ShaderCache::GetProgram(const std::string& fragment, const std::string& vertex,
                                    const std::string& geometry)
{
    return GetProgramWithDefines(std::string(), fragment, vertex, geometry);
}

Qe::Shader* ShaderCache::GetComputeProgram(const std::string& compute)
{
    return GetComputeProgramWithDefines(std::string(), compute);
}

Qe::Shader* ShaderCache::GetProgramWithDefines(const std::string& defines,
                                               const std::string& fragment,
                                               const std::string& vertex,
                                               const std::string& geometry)
{
    const std::string key =
        "FS:" + fragment + ";VS:" + vertex + ";GS:" + geometry + ";D:" + defines;
    const auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.get();
    if (m_missingKeys.count(key) != 0)
        return m_missing.get();
    const Qe::FileHandle vertexFile = OpenSource(m_folder, vertex);
    const Qe::FileHandle fragmentFile = OpenSource(m_folder, fragment);
    const bool missing = !vertexFile.Valid() || !fragmentFile.Valid();
    if (missing && m_missing)
    {
        for (const Qe::FileHandle* file : {&vertexFile, &fragmentFile})
        {
            if (!file->Valid())
                VE_LOG_ERROR("Shader source '%s' of program '%s' cannot be read",
                             file->GetPath().string().c_str(), key.c_str());
        }
        m_missingKeys.insert(key);
        return m_missing.get();
    }
    auto program = std::make_unique<Qe::Shader>();
    const Qe::FileHandle geometryFile =
        geometry.empty() ? Qe::FileHandle() : OpenSource(m_folder, geometry);
    program->LoadFromFiles(defines, key, vertexFile, fragmentFile, geometryFile);
    if (missing)
        m_missingKeys.insert(key);
    std::unique_ptr<Qe::Shader>& slot = missing ? m_missing : m_programs[key];
    slot = std::move(program);
    return slot.get();
}

Qe::Shader* ShaderCache::GetComputeProgramWithDefines(const std::string& defines,
                                                      const std::string& compute)
{
    const std::string key = "CS:" + compute + ";D:" + defines;
    std::unique_ptr<Qe::Shader>& slot = m_programs[key];
    if (!slot)
    {
        slot = std::make_unique<Qe::Shader>();
        slot->LoadComputeFromFile(defines, key, OpenSource(m_folder, compute));
    }
    return slot.get();
}

void ShaderCache::Clear()
{
    m_programs.clear();
    m_missing.reset();
    m_missingKeys.clear();
}

void ShaderCache::Release()
{
    auto& gl = OpenGL::Get();
    if (gl.DeleteProgram)
    {
        for (auto& entry : m_programs)
        {
            if (entry.second && entry.second->GetProgramId() > 0)
                gl.DeleteProgram(GLuint(entry.second->GetProgramId()));
        }
    }
    if (gl.DeleteProgram && m_missing && m_missing->GetProgramId() > 0)
        gl.DeleteProgram(GLuint(m_missing->GetProgramId()));
    m_programs.clear();
    m_missing.reset();
    m_missingKeys.clear();
    Qe::Shader::ResetCurrentProgram();
}
