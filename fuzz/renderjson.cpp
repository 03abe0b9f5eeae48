// Render settings in JSON as hosts and peers send them: a whole document of the
// render catalogue (active render, each render's enabled options and sliders,
// palette) as its text, and a render's sliders as a peer shares them. The catalogue
// is the engine's own scheme file, its variants built without programs, in an OpenGL
// context without a window.
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "jsontext/JsonText.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"
#include "support/SchemeCatalogue.h"

#include <json/json.h>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Palettes and the transfer function go to textures as a document is applied.
    Fuzz::UseHeadlessGL();
    Fuzz::InstallShippedSchemeCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RenderSchemes schemes;
    schemes.Deserialize(Json::Value(text));

    // As a peer's shared sliders are read.
    Json::Value document;
    std::string errors;
    if (JsonText::Parse(text, document, errors))
        if (RenderSchemes::Render* render = schemes.GetCurrentRender())
            render->Deserialize(document);
    schemes.Serialize();
    return 0;
}
