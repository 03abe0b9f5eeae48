#pragma once

namespace VeTest
{
// Keeps the GL driver's libraries loaded for the rest of the process (call it once a
// context exists). A test that ends the window library (glfwTerminate) would unload
// them, and their leaks would then show as "<unknown module>", past the suppressions.
void KeepGLDriverLoaded();
} // namespace VeTest

namespace VeTest::Detail
{
// Called by every GL helper so that a test using one also links the leak checker's
// suppressions of the GL driver's own allocations (LeakSuppressions.cpp).
void UseDriverLeakSuppressions();
// Called by the same helpers so that a test using one also links the check that every test
// leaves the OpenGL table without stand-ins of its own (GLTableCheck.cpp).
void UseGLTableCheck();
} // namespace VeTest::Detail
