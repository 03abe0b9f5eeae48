// A project's arrows and boxes as a damaged or hostile store and session hold them: each
// part of the input is one record (a kind byte, a 4-byte id for its key, then the value)
// written to a fresh store that the decorations load, or the shared arrow and box lists
// of another participant; then a push, a pick, a deletion and one frame's drawing (lists
// only) run on what they made of them.
#include "configsettings/ConfigManager.h"
#include "foundation/decoratortoolmanager/DecoratorServices.h"
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBAccessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/FuzzSupport.h"

#include <cstring>

namespace
{
class PeerServices : public DecoratorServices
{
public:
    bool IsActiveState() const override { return false; }
    void UpdateArrowDecorations(const std::vector<AnnotationRecords::Arrow>&) override {}
    void UpdateBoxDecorations(const std::vector<AnnotationRecords::Box>&) override {}
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    float GetScaleFactor() const override { return 1.0f; }

    StateSync::WorldState world;
};

// Raw bytes as one world-state section.
void SetSection(StateSync::WorldState& world, int index, const std::string& bytes)
{
    world.m_sections.SetSection(
        index, bytes.size(), [&](Qe::FileHandle& file) { file.Write(bytes.data(), bytes.size()); });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ConfigManager::SetBoolVariable("demoMode", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("decorations");
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    if (!db.IsOpen())
        return 0;
    auto services = std::make_shared<PeerServices>();
    services->world.Reset();
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string_view part : Fuzz::Split(data, size, 256))
    {
        if (part.size() < 5)
            continue;
        int32_t id = 0;
        std::memcpy(&id, part.data() + 1, sizeof id);
        const std::string value(part.substr(5));
        const std::string suffix = std::to_string(id);
        switch (uint8_t(part[0]) % 9)
        {
        case 0:
            records.emplace_back("default::arrowDecorations::" + suffix, value);
            break;
        case 1:
            records.emplace_back("default::boxDecorations::" + suffix, value);
            break;
        case 2:
            records.emplace_back("default::arrows::" + suffix, value);
            break;
        case 3:
            records.emplace_back("default::boxes::" + suffix, value);
            break;
        case 4:
            records.emplace_back("voxelSize", value);
            break;
        case 5:
            records.emplace_back("default::m_next_arrow_id", value);
            break;
        case 6:
            records.emplace_back("default::m_next_box_id", value);
            break;
        case 7:
            SetSection(services->world, StateSync::ArrowDecorationsSection, value);
            break;
        default:
            SetSection(services->world, StateSync::BoxDecorationsSection, value);
            break;
        }
    }
    db.PutAll(records);

    DecoratorToolManager decorations;
    decorations.InjectServices(services);
    decorations.InjectDB(db);
    decorations.PushArrow({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {255, 0, 0, 255});
    decorations.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {0, 0, 255, 255});
    services->world.m_changed = true;
    GeometryRenderer renderer;
    decorations.Update(&renderer, 0.0f);
    decorations.SelectArrow({0.5f, 0.5f, 0.5f, 1.0f});
    decorations.SelectBox({0.5f, 0.5f, 0.5f, 1.0f});
    decorations.DeleteSelectedArrows();
    decorations.DeleteSelectedBoxes();
    decorations.Update(&renderer, 0.0f);
    return 0;
}
