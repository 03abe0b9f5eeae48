#pragma once

// Symbol visibility of loaded shared libraries.
namespace Platform
{
// Makes the symbols of the loaded library that holds `address` available to every
// library loaded later, as if it had been loaded globally. Needed for a library
// that the host loaded privately (C# loads libVeltrin so) when libraries it loads
// in turn, such as Python's extension modules, expect its dependencies' symbols.
// False when the library cannot be found among the loaded ones.
bool MakeLibrarySymbolsGlobal(const void* address);
} // namespace Platform
