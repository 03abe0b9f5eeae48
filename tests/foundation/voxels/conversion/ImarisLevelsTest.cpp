// An Imaris file holding its finest level only, opened as a project, beside the
// conversion of the same file: every coarser block the project builds is the block the
// conversion stores.
#include "ConversionTestUtil.h"
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "projectfileio/ProjectIO.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
TEST(ConversionOfImarisFiles, AProjectOfTheFinestLevelOnlyBuildsWhatTheConversionStores)
{
    const VeTest::PythonFixtures files((VE_TEST_SOURCE_DIR / "make_imaris_level0.py").string());
    ASSERT_TRUE(files.Written()) << "h5py could not write the fixtures";
    struct Case
    {
        const char* name;
        // The conversion halves the image until a block holds at most this many voxels:
        // here twice, to the project's own blocks of at most 128 voxels a side.
        uint64_t cap;
        glm::ivec3 block;
    };
    const Case cases[] = {{"level0_u8.ims", 1950, {68, 12, 4}},
                          {"level0_u16.ims", 750, {76, 8, 4}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::TempDir converted;
        {
            auto reader = std::make_shared<HDF5Reader>();
            ASSERT_TRUE(reader->Open(files.File(c.name)).IsOk());
            ProjectIO::Project output = ProjectIO::CreateProject(converted.Path(), "p", false);
            ConversionDriver driver;
            ConversionDriverTestAccess::State(driver).maxBlockVoxels = c.cap;
            ConversionTest::RunConversion(driver, DataProvider(reader), output);
            ASSERT_FALSE(driver.HasFailed());
        }
        ProjectIO::Project reference = ProjectIO::OpenProject(converted.Path() / "p" / "p.veg");
        ProjectIO::Project imaris = ProjectIO::OpenProject(files.File(c.name));
        ASSERT_EQ(reference.GetBlockSize(), c.block);
        ASSERT_EQ(imaris.GetBlockSize(), c.block);
        ASSERT_EQ(imaris.GetPyramidHeight(), reference.GetPyramidHeight());
        ASSERT_EQ(imaris.GetFrameCount(), 2);
        ASSERT_EQ(reference.GetFrameCount(), 2);
        const int blocks = int(OctreeLayout::GetBlockCountForHeight(reference.GetPyramidHeight()));
        int differing = 0;
        for (int frame = 0; frame < 2; ++frame)
        {
            for (int path = 0; path < blocks; ++path)
            {
                const Raster a =
                    imaris.GetBlockSynchronous(frame, path, MemoryReservation(), false);
                const Raster b =
                    reference.GetBlockSynchronous(frame, path, MemoryReservation(), false);
                const bool same = a.Valid() && b.Valid() && a.GetDataType() == b.GetDataType() &&
                                  a.GetDataSize() == b.GetDataSize() &&
                                  std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0;
                if (!same && ++differing <= 3)
                {
                    ADD_FAILURE() << "frame " << frame << " path " << path << " differs";
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}
} // namespace
