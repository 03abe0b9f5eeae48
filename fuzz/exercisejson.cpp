// An exercise's JSON form as outside input (a hand-edited exercise library, a host's text),
// given to every kind of exercise: what loads must write JSON that loads again to itself.
#include "foundation/learningmodules/IExercise.h"
#include "jsontext/JsonText.h"

#include <json/reader.h>

#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value value;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(data);
    if (!JsonText::Parse(std::string_view(text, size), value, errors))
        return 0;
    for (int32_t type = 0; type < IExercise::NumberOfExerciseTypes; ++type)
    {
        IExercisePtr exercise = CreateExercise(type);
        if (!exercise->LoadFromJson(value))
            continue;
        const Json::Value written = exercise->GetAsJson();
        IExercisePtr back = CreateExercise(type);
        if (!back->LoadFromJson(written) || back->GetAsJson() != written)
            std::abort();
    }
    return 0;
}
