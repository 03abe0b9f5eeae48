#pragma once
#include <string>
#include <vector>

namespace VeTest
{
// Records every call the engine makes through its OpenGL table while it lives: each
// entry point of the table is replaced by one that notes the call and then calls the
// driver's. The table is put back on destruction. One at a time, on the GL thread.
//
//   VeTest::GLCallCounter calls;
//   fbo.Resize(w, h);
//   EXPECT_EQ(calls.Count(), 0);
class GLCallCounter
{
public:
    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    int Count() const;
    // The calls in order, by their GL names ("glBindFramebuffer").
    std::vector<std::string> Names() const;
    // How often the named entry point was called.
    int Count(const std::string& name) const;
    void Clear();
};
} // namespace VeTest
