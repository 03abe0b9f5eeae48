#include "qeframework/qeshader/Shader.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderSource.h"

#include <cstdio>
#include <sstream>

namespace Qe
{
namespace
{
int32_t g_currentProgram = -1;

bool ReadText(const FileHandle& file, std::string& text)
{
    if (!file.Valid())
        return false;
    const size_t position = file.Tell();
    file.Seek(0);
    text.assign(file.GetSize(), '\0');
    const bool read = text.empty() || file.Read(text.data(), text.size());
    file.Seek(position);
    return read;
}

const char* StageName(unsigned stageType)
{
    switch (stageType)
    {
    case GL_VERTEX_SHADER:
        return "vertex";
    case GL_FRAGMENT_SHADER:
        return "fragment";
    case GL_GEOMETRY_SHADER:
        return "geometry";
    case GL_COMPUTE_SHADER:
        return "compute";
    default:
        return "unknown";
    }
}

// The numbered listing of a stage: numbers start at -defineLines, so that after the
// line directive every body line carries its number in the file.
void PrintListing(const std::string& source, int defineLines)
{
    std::istringstream lines(source);
    std::string line;
    int number = defineLines > 0 ? -defineLines : 1;
    while (std::getline(lines, line))
        std::printf("%3d:\t%s\n", number++, line.c_str());
}

unsigned CompileNothing(unsigned stageType, const char* source)
{
    auto& gl = OpenGL::Get();
    const unsigned shader = gl.CreateShader(stageType);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    return shader;
}
} // namespace

int Shader::LoadFromFiles(const std::string& defines, const std::string& name,
                          const FileHandle& vertexFile, const FileHandle& fragmentFile,
                          const FileHandle& geometryFile)
{
    m_name = name;
    std::string vertex;
    std::string fragment;
    std::string geometry;
    bool readable = true;
    for (const FileHandle* file : {&vertexFile, &fragmentFile})
    {
        std::string& text = file == &vertexFile ? vertex : fragment;
        if (!ReadText(*file, text))
        {
            VE_LOG_ERROR("Shader source '%s' of program '%s' cannot be read",
                         file->GetPath().string().c_str(), name.c_str());
            readable = false;
        }
    }
    const bool withGeometry = ReadText(geometryFile, geometry);
    if (!readable)
    {
        m_failed = true;
        ReplaceWithNothing();
        return 0;
    }
    return Build(defines, name, vertex, fragment, withGeometry ? &geometry : nullptr);
}

int Shader::Build(const std::string& defines, const std::string& name, const std::string& vertex,
                  const std::string& fragment, const std::string* geometry)
{
    auto& gl = OpenGL::Get();
    m_name = name;
    m_failed = false;
    const unsigned stages[3] = {CompileStage(GL_VERTEX_SHADER, defines, vertex),
                                geometry ? CompileStage(GL_GEOMETRY_SHADER, defines, *geometry)
                                         : 0u,
                                CompileStage(GL_FRAGMENT_SHADER, defines, fragment)};
    const unsigned program = gl.CreateProgram();
    for (unsigned stage : stages)
    {
        if (stage)
            gl.AttachShader(program, stage);
    }
    Link(program);
    for (unsigned stage : stages)
    {
        if (stage)
        {
            gl.DetachShader(program, stage);
            gl.DeleteShader(stage);
        }
    }
    if (m_failed)
    {
        ReplaceWithNothing();
        return 0;
    }
    m_valid = true;
    FindAttributes();
    FindUniforms();
    return 0;
}

bool Shader::LoadComputeFromFile(const std::string& defines, const std::string& name,
                                 const FileHandle& computeFile)
{
    auto& gl = OpenGL::Get();
    m_name = name;
    m_failed = false;
    std::string source;
    unsigned stage = 0;
    if (!ReadText(computeFile, source))
    {
        VE_LOG_ERROR("Shader source '%s' of program '%s' cannot be read",
                     computeFile.GetPath().string().c_str(), name.c_str());
        m_failed = true;
    }
    else
    {
        stage = CompileStage(GL_COMPUTE_SHADER, defines, source);
    }
    const unsigned program = gl.CreateProgram();
    if (stage)
        gl.AttachShader(program, stage);
    Link(program);
    if (stage)
    {
        gl.DetachShader(program, stage);
        gl.DeleteShader(stage);
    }
    if (m_failed)
    {
        // A compute program that does nothing keeps dispatches harmless.
        gl.DeleteProgram(GLuint(m_program));
        const unsigned nothing = CompileNothing(
            GL_COMPUTE_SHADER, "#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
        m_program = int32_t(gl.CreateProgram());
        gl.AttachShader(GLuint(m_program), nothing);
        gl.LinkProgram(GLuint(m_program));
        gl.DetachShader(GLuint(m_program), nothing);
        gl.DeleteShader(nothing);
        m_uniforms.clear();
        m_uniformIndex.clear();
        return false;
    }
    m_valid = true;
    FindUniforms();
    return false;
}

unsigned Shader::CompileStage(unsigned stageType, const std::string& defines,
                              const std::string& source)
{
    auto& gl = OpenGL::Get();
    if (m_uniforms.capacity() < 20)
        m_uniforms.reserve(20);
    const unsigned shader = gl.CreateShader(stageType);
    const ShaderSource::Injected full = ShaderSource::Inject(defines, source);
    const char* text = full.source.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint compiled = 0;
    GLint logLength = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);

    if (!compiled)
        std::printf("\n  <----------------- ERROR ! ----------------->\n");
    unsigned result = shader;
    if (logLength > 1)
    {
        std::string log(size_t(logLength), '\0');
        gl.GetShaderInfoLog(shader, logLength, nullptr, log.data());
        log.resize(std::char_traits<char>::length(log.c_str()));
        if (compiled)
            std::printf("\n  <--- Warning ! --->\n");
        PrintListing(full.source, full.defineLines);
        std::printf("Compilation log:\n%s\n", log.c_str());
        if (!compiled)
        {
            VE_LOG_ERROR("The %s stage of program '%s' failed to compile:\n%s",
                         StageName(stageType), m_name.c_str(), log.c_str());
            gl.DeleteShader(shader);
            result = 0;
        }
    }
    if (!compiled)
    {
        std::printf("\n  <------------------------------------------->\n");
        m_failed = true;
        if (result)
        {
            // A failure without a log is still a failure.
            VE_LOG_ERROR("The %s stage of program '%s' failed to compile", StageName(stageType),
                         m_name.c_str());
            gl.DeleteShader(shader);
            result = 0;
        }
    }
    return result;
}

int Shader::Link(unsigned program)
{
    auto& gl = OpenGL::Get();
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        m_failed = true;
        GLint logLength = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::string log;
        if (logLength > 1)
        {
            log.assign(size_t(logLength), '\0');
            gl.GetProgramInfoLog(program, logLength, nullptr, log.data());
            log.resize(std::char_traits<char>::length(log.c_str()));
        }
        VE_LOG_WARNING("Error linking program:\n%s\n%s", m_name.c_str(), log.c_str());
    }
    m_program = int32_t(program);
    return 0;
}

void Shader::ReplaceWithNothing()
{
    auto& gl = OpenGL::Get();
    if (m_program != -1)
        gl.DeleteProgram(GLuint(m_program));
    const unsigned vertex = CompileNothing(
        GL_VERTEX_SHADER,
        "#version 330 core\nvoid main() { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); }\n");
    const unsigned fragment = CompileNothing(
        GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 colour;\nvoid main() { discard; }\n");
    const unsigned program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    gl.DetachShader(program, vertex);
    gl.DetachShader(program, fragment);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    m_program = int32_t(program);
    m_valid = false;
    FindAttributes();
    FindUniforms();
}

void Shader::FindAttributes()
{
    auto& gl = OpenGL::Get();
    struct Slot
    {
        UniformInfo* info;
        const char* name;
    };
    const Slot slots[] = {
        {&a_pos, "a_pos"},         {&a_normal, "a_normal"},     {&a_color, "a_color"},
        {&a_tangent, "a_tangent"}, {&a_binormal, "a_binormal"}, {&a_alpha, "a_alpha"},
        {&a_uv, "a_uv"},           {&a_uv2, "a_uv2"},           {&a_weight, "a_weight"}};
    for (const Slot& slot : slots)
        slot.info->location = gl.GetAttribLocation(GLuint(m_program), slot.name);
}

void Shader::FindUniforms()
{
    auto& gl = OpenGL::Get();
    GLint count = 0;
    gl.GetProgramiv(GLuint(m_program), GL_ACTIVE_UNIFORMS, &count);
    m_uniforms.clear();
    m_uniformIndex.clear();
    for (GLint i = 0; i < count; ++i)
    {
        char name[99] = {};
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(GLuint(m_program), GLuint(i), sizeof name, nullptr, &size, &type, name);
        UniformInfo info;
        info.location = gl.GetUniformLocation(GLuint(m_program), name);
        info.type = int32_t(type);
        info.size = size;
        m_uniforms.push_back(info);
        // Arrays are reported as "name[0]"; callers know them by their plain name.
        std::string key = name;
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0)
            key.resize(key.size() - 3);
        m_uniformIndex[key] = int32_t(m_uniforms.size() - 1);
    }
    struct Slot
    {
        UniformInfo* info;
        const char* name;
    };
    const Slot slots[] = {
        {&u_W, "u_W"},
        {&u_WV, "u_WV"},
        {&u_P, "u_P"},
        {&u_WVP, "u_WVP"},
        {&u_VP, "u_VP"},
        {&u_IWVP, "u_IWVP"},
        {&u_eyePosition, "u_eyePosition"},
        {&u_time, "u_time"},
        {&u_color, "u_color"},
        {&u_rimlight, "u_rimlight"},
        {&u_local2dTransform, "u_local2dTransform"},
        {&u_textureTransform, "u_textureTransform"},
        {&u_texture, "u_texture"},
        {&u_texture2, "u_texture2"},
        {&u_lightmap, "u_lightmap"},
        {&u_cubemap, "u_cubemap"},
        {&u_focus, "u_focus"},
        {&u_uv0, "u_uv0"},
        {&u_uvt, "u_uvt"},
        {&u_rand, "u_rand"},
        {&u_radius, "u_radius"},
    };
    for (const Slot& slot : slots)
        *slot.info = GetUniform(slot.name);
}

UniformInfo Shader::GetUniform(const std::string& name) const
{
    const auto found = m_uniformIndex.find(name);
    if (found == m_uniformIndex.end())
        return UniformInfo();
    return m_uniforms[size_t(found->second)];
}

void Shader::BeginUniformIteration()
{
    m_cursor = m_uniformIndex.begin();
}

const UniformInfo* Shader::NextUniform(std::string& name)
{
    if (m_cursor == m_uniformIndex.end())
        return nullptr;
    name = m_cursor->first;
    const UniformInfo* info = &m_uniforms[size_t(m_cursor->second)];
    ++m_cursor;
    return info;
}

void Shader::Use()
{
    if (m_program != g_currentProgram)
    {
        OpenGL::Get().UseProgram(GLuint(m_program));
        g_currentProgram = m_program;
    }
}

int32_t Shader::GetCurrentProgram()
{
    return g_currentProgram;
}

void Shader::ResetCurrentProgram()
{
    g_currentProgram = -1;
}
} // namespace Qe
