// The engine's OpenGL table as one more thing every test must leave as it found it
// (support/ProcessState.h): a test that swaps entries for stand-ins of its own (a call
// counter, a failing entry point) and leaves them would hand them to every test after
// it. An entry that points into the test program itself is such a stand-in; entries
// of the driver may change, since each new context loads the table again.
#include "support/ProcessState.h"
#include "support/gl/LeakSuppressions.h"

#include "qeframework/qegl/OpenGL.h"

#include <dlfcn.h>
#include <link.h>

namespace VeTest
{
// Weak: the fuzz programs link the GL helpers without the test support that defines it.
__attribute__((weak)) void AddProcessStateCheck(std::unique_ptr<ProcessStateCheck> check);

namespace
{
// The load address of the test program: the first object dl_iterate_phdr reports.
uintptr_t ProgramBase()
{
    uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int
        {
            *static_cast<uintptr_t*>(out) = info->dlpi_addr;
            return 1;
        },
        &base);
    return base;
}

bool IsInProgram(OpenGL::Proc entry)
{
    Dl_info info{};
    return entry && dladdr(reinterpret_cast<void*>(entry), &info) &&
           reinterpret_cast<uintptr_t>(info.dli_fbase) == ProgramBase();
}

class GLTableCheck : public ProcessStateCheck
{
public:
    const char* What() const override { return "the OpenGL table"; }
    void Record() override { m_saved = OpenGL::Get(); }
    std::string Compare() const override
    {
        std::string text;
        const OpenGL& gl = OpenGL::Get();
#define VE_GL_FUNCTION(version, type, name)                                                        \
    if (gl.name != m_saved.name && IsInProgram(reinterpret_cast<OpenGL::Proc>(gl.name)))           \
        text += "gl" #name " is a stand-in of the test\n";
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
        return text;
    }
    void Restore() override
    {
        OpenGL& gl = OpenGL::Get();
#define VE_GL_FUNCTION(version, type, name)                                                        \
    if (gl.name != m_saved.name && IsInProgram(reinterpret_cast<OpenGL::Proc>(gl.name)))           \
        gl.name = m_saved.name;
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
    }

private:
    OpenGL m_saved;
};

[[maybe_unused]] const bool g_added = []
{
    if (&AddProcessStateCheck)
        AddProcessStateCheck(std::make_unique<GLTableCheck>());
    return true;
}();
} // namespace

namespace Detail
{
void UseGLTableCheck() {}
} // namespace Detail
} // namespace VeTest
