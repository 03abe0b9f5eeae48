#pragma once
// Header-only: the set-up a program's cases share (a context, a scene, a menu), made by the
// first case that needs it and kept until the program ends.
#include <benchmark/benchmark.h>

// The program's one `T`.
template <typename T> T& Shared()
{
    static T setup;
    return setup;
}

// Shared<T>() where its `ready` says it could be made; otherwise null, the case skipped
// with `missing`.
template <typename T> T* SharedOrSkip(benchmark::State& state, const char* missing)
{
    T& setup = Shared<T>();
    if (setup.ready)
        return &setup;
    state.SkipWithError(missing);
    return nullptr;
}
