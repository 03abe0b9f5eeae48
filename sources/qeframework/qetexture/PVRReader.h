#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qetexture/Texture.h"

namespace Qe
{
// Fills an existing texture from a PVR version 3 file (see PvrFormat.h): the header's
// description goes into the texture's descriptive members, every level and face is
// uploaded (with sRGB internal formats when sRGB is set), then the sampling state is
// set. A file that is not valid leaves the texture untouched; a file that fails the
// checks is logged ("Error reading texture", the file and the reason) and leaves the
// texture without an image. Files that live in memory are uploaded in place. GL thread.
VE_API void PVRReader(const FileHandle& file, Texture& texture, bool sRGB);
} // namespace Qe
