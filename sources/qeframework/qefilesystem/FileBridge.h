#pragma once
#include <cstddef>
#include <cstdio>

// Stream calls of the C library's shape over Qe::FileSystem, for the font library
// to read font files from the resources. Streams handed out by FileBridgeOpen are
// not C streams: pass them only to these functions (FileBridgeClose hands any
// other stream to fclose).

// Modes "w", "w+", "a", "a+" and "r+" open as such; everything else reads. The
// path is looked up with Qe::FileSystem::OpenFileAuto. Null when it cannot open.
FILE* FileBridgeOpen(const char* path, const char* mode);
int FileBridgeClose(FILE* stream);
// Returns the number of bytes read, not of items.
size_t FileBridgeRead(void* buffer, size_t size, size_t count, FILE* stream);
// origin 0 (SEEK_SET), 1 (SEEK_CUR) or 2 (SEEK_END): 0; any other origin: 1.
int FileBridgeSeek(FILE* stream, long offset, int origin);
long FileBridgeTell(FILE* stream);
