#include "support/gl/GLCallCounter.h"

#include "qeframework/qegl/OpenGL.h"

#include <algorithm>

namespace VeTest
{
namespace
{
enum FunctionIndex
{
#define VE_GL_FUNCTION(version, type, name) k##name,
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
};

const char* const kNames[] = {
#define VE_GL_FUNCTION(version, type, name) "gl" #name,
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
};

// The driver's entry points while a counter is installed, and the calls seen.
OpenGL g_driver;
std::vector<int> g_calls;

template <int Index, auto Member, typename Pointer> struct Recorder;

template <int Index, auto Member, typename Result, typename... Args>
struct Recorder<Index, Member, Result (*)(Args...)>
{
    static Result Call(Args... args)
    {
        g_calls.push_back(Index);
        return (g_driver.*Member)(args...);
    }
};
} // namespace

GLCallCounter::GLCallCounter()
{
    auto& gl = OpenGL::Get();
    g_driver = gl;
    g_calls.clear();
#define VE_GL_FUNCTION(version, type, name)                                                        \
    if (gl.name)                                                                                   \
    {                                                                                              \
        gl.name = &Recorder<k##name, &OpenGL::name, type>::Call;                                   \
    }
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
}

GLCallCounter::~GLCallCounter()
{
    OpenGL::Get() = g_driver;
    g_calls.clear();
}

int GLCallCounter::Count() const
{
    return int(g_calls.size());
}

std::vector<std::string> GLCallCounter::Names() const
{
    std::vector<std::string> names;
    names.reserve(g_calls.size());
    for (int index : g_calls)
    {
        names.emplace_back(kNames[index]);
    }
    return names;
}

int GLCallCounter::Count(const std::string& name) const
{
    return int(std::count_if(g_calls.begin(), g_calls.end(),
                             [&](int index) { return name == kNames[index]; }));
}

void GLCallCounter::Clear()
{
    g_calls.clear();
}
} // namespace VeTest
