#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// A library loaded privately (as C# runtimes load native libraries) keeps its
// symbols from the libraries loaded after it until it is made global.
TEST(SharedLibrary, PrivatelyLoadedSymbolsBecomeGlobal)
{
    void* library = dlopen("libpython3.11.so.1.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        GTEST_SKIP() << "libpython3.11 is not installed";
    }
    if (dlsym(RTLD_DEFAULT, "Py_IsInitialized"))
    {
        GTEST_SKIP() << "the library was loaded globally before this test";
    }
    void* symbol = dlsym(library, "Py_IsInitialized");
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(Platform::MakeLibrarySymbolsGlobal(symbol));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "Py_IsInitialized"), symbol);
    dlclose(library);
}

TEST(SharedLibrary, AnAddressOutsideEveryLibraryIsRefused)
{
    int onTheStack = 0;
    EXPECT_FALSE(Platform::MakeLibrarySymbolsGlobal(&onTheStack));
}
