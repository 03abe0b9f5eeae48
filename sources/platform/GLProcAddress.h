#pragma once

// Where the OpenGL entry points of the system's GL library are found at run time,
// so that nothing in the engine links against a GL library.
namespace Platform
{
using GLProc = void (*)();

// The entry point of that name for the context current on this thread: asked of EGL
// when an EGL context is current, else of GLX, then looked up among the exports of the
// system's GL library. Null when none of them knows it. Callable from any thread.
GLProc GetGLProcAddress(const char* name);
} // namespace Platform
