#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Qe
{
class Shader;
}

// A uniform (or attribute) of a linked program: location -1 and size 0 when the program
// has no such active uniform.
struct UniformInfo
{
    int32_t location = -1;
    int32_t type = 0; // a Qe::Shader::QE_TYPE, or any other GL type as reported
    int32_t size = 0;
};

namespace Qe
{
// One linked GLSL program with what drawing code needs to feed it: the locations of the
// nine well-known vertex attributes, the records of the 21 well-known uniforms (read
// directly; -1 means absent and callers skip it) and a table of every active uniform by
// name. Built once and then only read; GL thread only.
//
// A program whose stages fail to compile or link is reported (the listing on standard
// output, the compiler's or linker's log with the program's name in the log) and
// replaced by a program that draws nothing, so drawing with it never uses a stale
// program and never raises GL errors.
class VE_API Shader
{
public:
    enum QE_TYPE : int32_t
    {
        QE_INT = 5124,
        QE_FLOAT = 5126,
        QE_FLOAT_VEC2 = 35664,
        QE_FLOAT_VEC3 = 35665,
        QE_FLOAT_VEC4 = 35666,
        QE_FLOAT_MAT3 = 35675,
        QE_FLOAT_MAT4 = 35676,
        QE_SAMPLER_2D = 35678,
        QE_SAMPLER_3D = 35679,
    };

    Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Reads the vertex and fragment files whole (the geometry file only when its handle
    // holds a valid file) and builds. name labels the program in reports. Returns 0.
    int LoadFromFiles(const std::string& defines, const std::string& name,
                      const FileHandle& vertexFile, const FileHandle& fragmentFile,
                      const FileHandle& geometryFile);
    // Compiles the stages (the geometry stage only when given), attaches them, links and
    // looks up attributes and uniforms. Returns 0: failures are reported, not returned.
    int Build(const std::string& defines, const std::string& name, const std::string& vertex,
              const std::string& fragment, const std::string* geometry = nullptr);
    // One compute stage. Returns false (not failed) in every case.
    bool LoadComputeFromFile(const std::string& defines, const std::string& name,
                             const FileHandle& computeFile);

    // The GL shader object of one stage with the defines injected, or 0 after a
    // reported failure.
    unsigned CompileStage(unsigned stageType, const std::string& defines,
                          const std::string& source);
    // Links, reports a failure, stores the program. Returns 0.
    int Link(unsigned program);
    void FindAttributes();
    void FindUniforms();

    UniformInfo GetUniform(const std::string& name) const;
    int32_t GetProgramId() const { return m_program; }
    // Whether every stage compiled and the program linked.
    bool IsValid() const { return m_valid; }
    const std::string& GetName() const { return m_name; }

    // The uniforms in byte-wise name order; NextUniform returns null at the end.
    void BeginUniformIteration();
    const UniformInfo* NextUniform(std::string& name);

    // Makes the program current unless the process-wide record says it already is.
    void Use();
    // The record of the program made current last (-1 at start and after a reset).
    static int32_t GetCurrentProgram();
    // The frame loop forgets the current program at the end of every frame, so that the
    // first Use of the next frame always reaches GL.
    static void ResetCurrentProgram();

    // The nine well-known attributes (only the location is used).
    UniformInfo a_pos, a_normal, a_color, a_tangent, a_binormal, a_alpha, a_uv, a_uv2, a_weight;
    // The 21 well-known uniforms.
    UniformInfo u_W, u_WV, u_P, u_WVP, u_VP, u_IWVP, u_eyePosition, u_time, u_color, u_rimlight,
        u_local2dTransform, u_textureTransform, u_texture, u_texture2, u_lightmap, u_cubemap,
        u_focus, u_uv0, u_uvt, u_rand, u_radius;

private:
    // Deletes the failed program and puts one in its place that draws nothing.
    void ReplaceWithNothing();

    int32_t m_program = -1;
    std::vector<UniformInfo> m_uniforms;
    std::map<std::string, int32_t> m_uniformIndex;
    std::map<std::string, int32_t>::const_iterator m_cursor;
    std::string m_name;
    bool m_valid = false;
    bool m_failed = false;
};
} // namespace Qe
