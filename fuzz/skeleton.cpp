// A project's skeleton records as a damaged or hostile store holds them: each part of the
// input is one record (a kind byte, an 8-byte id for its key, then the value), written to
// a fresh store that the skeleton manager loads; then a few edits and one frame's drawing
// (lists only) run on what it made of them.
#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const char* name : {"demoMode", "loopControl", "componentColoring", "cutSWC"})
        ConfigManager::SetBoolVariable(name, false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("skeleton");
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(folder.Path() / "meta", true);
    if (!db.IsOpen())
        return 0;
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string_view part : Fuzz::Split(data, size, 512))
    {
        if (part.size() < 9)
            continue;
        int64_t id = 0;
        std::memcpy(&id, part.data() + 1, sizeof id);
        const std::string value(part.substr(9));
        switch (uint8_t(part[0]) % 5)
        {
        case 0:
            records.emplace_back("default::" + SWCP::VertexRecordName(id), value);
            break;
        case 1:
            records.emplace_back("default::" + SWCP::EdgeRecordName(id, id + 1), value);
            break;
        case 2:
            records.emplace_back("default::vertex::" + std::to_string(id), value);
            break;
        case 3:
            records.emplace_back("voxelSize", value);
            break;
        default:
            records.emplace_back("default::swcVertices::" + value, value);
            break;
        }
    }
    db.PutAll(records);

    SWCManager skeleton;
    skeleton.InjectDB(db);
    glm::vec3 at(1.0f, 2.0f, 3.0f);
    const int64_t added = skeleton.InsertPoint(at, 0.5f, 3);
    glm::vec3 query(0.0f);
    const NearestPointResult near = skeleton.GetNearestPoint(query);
    if (added >= 0 && near.id >= 0)
        skeleton.InsertEdge(added, near.id);
    if (!records.empty())
    {
        int64_t id = 0;
        std::memcpy(&id, data, std::min(size, sizeof id));
        skeleton.DeletePoint(id);
        skeleton.DeletePoint(near.id);
    }
    GeometryRenderer renderer;
    skeleton.Update(&renderer);
    skeleton.RecomputeComponents();
    return 0;
}
