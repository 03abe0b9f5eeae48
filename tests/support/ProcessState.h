#pragma once
#include <memory>
#include <string>

namespace VeTest
{
// What a test changes in its process and does not put back reaches every test after it
// when a program runs its cases in one process, and none when each case runs alone. So
// every test program (ProcessState.cpp is linked into each) compares, around every test,
// the environment, the working folder and the locales, and what the test helpers add
// here (the OpenGL table of the GL helpers): a test that leaves one of them changed fails
// with what it changed, and the state is put back so that the tests after it run as
// they would alone.
class ProcessStateCheck
{
public:
    virtual ~ProcessStateCheck() = default;
    // What the check watches is one thing of the process ("the environment").
    virtual const char* What() const = 0;
    // Before each test: notes the state.
    virtual void Record() = 0;
    // After it: what differs from the noted state, one line each; empty when nothing does.
    virtual std::string Compare() const = 0;
    // Puts the noted state back.
    virtual void Restore() = 0;
};

// Adds a check for every test of the program from now on (from a static initialiser of
// the helper whose state it watches).
void AddProcessStateCheck(std::unique_ptr<ProcessStateCheck> check);
} // namespace VeTest
