#pragma once

namespace Fuzz
{
// The engine's OpenGL context without a window (4.5 compatibility, Mesa's software
// rasteriser on one thread, since the leak checker stops every thread after each run),
// current on the calling thread from the first call to the end of the process, with
// the source tree's data/ among the resource folders and the shader and texture
// caches pointed at it, as the application sets them. False when the driver gives none.
bool UseHeadlessGL();
} // namespace Fuzz
