// ".bdae" model files as the model loader reads them: the string, material and key
// tables, the geometries with their vertex and index data, and the COLLADA scene
// that places them (nodes, transforms, geometry and material bindings).
#include "qeframework/qescene/ModelLoader.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelLoader loader;
    std::unique_ptr<SceneNode> root(loader.LoadFromMemory(data, size, "fuzz.bdae", true));
    return 0;
}
