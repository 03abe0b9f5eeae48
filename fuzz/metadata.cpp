// The metadata archive (".vem") beside a project as its store is opened: the archive's
// ZIP entry, its record list and checksum, the store rebuilt from it, each record
// decoded as every record form the engine stores (texts, numbers, vectors, matrices,
// lists, maps, annotation records, the mask colour map raster), and the archive
// written again on closing. The input is the archive. (The project target reads the
// project's own values and render settings from an archive beside its container.)
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/detail/AnnotationRecords.h"
#include "projectfileio/detail/MetadataStore.h"
#include "support/FuzzSupport.h"

#include <map>

namespace
{
template <typename T> void DecodeOne(const std::string& bytes)
{
    T value{};
    ProjectIO::DBAccessor::Decode(bytes, value);
}

template <typename... T> void DecodeAs(const std::string& bytes)
{
    (DecodeOne<T>(bytes), ...);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("meta");
    folder.Write("m.vem", std::string_view(reinterpret_cast<const char*>(data), size));
    ProjectIO::MetadataStore store(folder.Path() / "m.veg");
    if (!store.Open())
        return 0;

    // Every record as every form a reader of the store may take it for.
    ProjectIO::DBAccessor& db = store.GetAccessor();
    db.GetDirectories();
    db.ReadCurrentExperiment();
    int visited = 0;
    db.ForEach(
        [&](const std::string& key, const std::string& value)
        {
            DecodeAs<std::string, int32_t, uint64_t, float, bool, glm::vec3, glm::vec4, glm::ivec4,
                     glm::mat4, std::vector<std::string>, std::vector<int32_t>,
                     std::map<int32_t, float>, AnnotationRecords::ColorPoint,
                     AnnotationRecords::Arrow, AnnotationRecords::Box, AnnotationRecords::Anchor,
                     AnnotationRecords::AngleAnchor, AnnotationRecords::ProofSession, Raster>(
                value);
            ReadDBVec3List(db, key, {});
            ReadDBVec4List(db, key, {});
            ReadDBProofSession(db, key, {});
            return ++visited < 256;
        });
    ReadDBInt(db, "currentRegion", 0);
    ReadDBVec3(db, "voxelSize", glm::vec3(1.0f));
    store.Close();
    return 0;
}
