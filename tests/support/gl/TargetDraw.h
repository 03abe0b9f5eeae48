#pragma once
// Header-only: a test's own render target, cleared before a draw and read back after it.
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/FBO.h"
#include "support/gl/GLDraw.h"

#include <vector>

namespace VeTest
{
// Binds `target` over the whole of its `width` x `height` and clears it to opaque black,
// the depth (writes on) to the far plane.
inline void BindAndClear(Qe::FBO& target, int width, int height)
{
    target.Bind();
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.ClearDepth(1.0);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Every pixel of `target`'s `width` x `height`, bottom row first.
inline std::vector<RGBA8> TargetPixels(Qe::FBO& target, int width, int height)
{
    target.BindForRead();
    return ReadPixels(0, 0, width, height);
}
} // namespace VeTest
