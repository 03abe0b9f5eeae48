#include "HeadlessGL.h"

#include "FuzzSupport.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"
#include "support/gl/HeadlessGLContext.h"

#include <cstdlib>

namespace Fuzz
{
bool UseHeadlessGL()
{
    static const bool valid = []
    {
        ::setenv("LP_NUM_THREADS", "0", 0);
        static VeTest::HeadlessGLContext context(
            VeTest::HeadlessGLContext::Profile::Compatibility45);
        Qe::FileSystem::AddResourcesSearchPath(SourceRoot() / "data");
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        return context.Valid();
    }();
    return valid;
}
} // namespace Fuzz
