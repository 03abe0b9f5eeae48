#pragma once
#include "common/VeApi.h"
#include "qeframework/qeshader/Shader.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// The process-wide cache of programs built from shader files of the resource archive
// (folder "shaders/"), one per key:
//   graphics: "FS:" fragment ";VS:" vertex ";GS:" geometry ";D:" defines
//   compute:  "CS:" compute ";D:" defines
// with the file names exactly as the caller passed them. A program is built once and
// stays, failed or not (a failed one draws nothing). Names whose vertex or fragment file
// is not there are reported once and share one program that draws nothing, so that
// documents naming files that do not exist leave no program behind. Created on first
// use; only the GL thread uses it.
class VE_API ShaderCache
{
public:
    static ShaderCache& Instance();

    void SetPath(const std::string& folder);
    const std::string& GetPath() const { return m_folder; }

    // Note the order: fragment first. An empty geometry name means no geometry stage.
    // Never null.
    Qe::Shader* GetProgram(const std::string& fragment, const std::string& vertex,
                           const std::string& geometry = std::string());
    Qe::Shader* GetComputeProgram(const std::string& compute);
    Qe::Shader* GetProgramWithDefines(const std::string& defines, const std::string& fragment,
                                      const std::string& vertex, const std::string& geometry);
    Qe::Shader* GetComputeProgramWithDefines(const std::string& defines,
                                             const std::string& compute);

    // Forgets every program (their GL objects stay with the context that made them):
    // for a process that ends a GL context and makes another.
    void Clear();
    // Deletes every program's GL object, then forgets them: for the application's
    // shut-down, while the context that made them is still current.
    void Release();
    size_t GetProgramCount() const { return m_programs.size(); }

private:
    std::string m_folder;
    std::map<std::string, std::unique_ptr<Qe::Shader>> m_programs;
    // What every graphics program without its source files is given.
    std::unique_ptr<Qe::Shader> m_missing;
    std::set<std::string> m_missingKeys;
};
