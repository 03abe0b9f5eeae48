#include "foundation/voxels/readers/factories/ReaderFactories.h"

#include "TestImages.h"
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
#include "foundation/voxels/readers/bmp/BMPReader.h"
#include "foundation/voxels/readers/czi/CZIReader.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "foundation/voxels/readers/jpeg/JPEGReader.h"
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "foundation/voxels/readers/olympus/OlympusReader.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "foundation/voxels/readers/zarr/ZarrReader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <typeinfo>

namespace fs = std::filesystem;
using DD = DirectoryDescription;
using TestImages::kHeight;
using TestImages::kWidth;

namespace
{
const fs::path kCtSeries =
    "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N";

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The value a plane reads as when it is one grey value throughout; -1 when it is
// not uniform or cannot be read.
int UniformValue(DataProvider& provider, int z, int frame)
{
    const Raster plane = provider.ReadBlock({0, 0, z}, {kWidth, kHeight, 1}, frame);
    if (!plane.Valid() || plane.GetSize() != glm::ivec3(kWidth, kHeight, 1))
    {
        return -1;
    }
    const uint64_t bytes = plane.GetBytesPerVoxel();
    int value = -1;
    for (int y = 0; y < kHeight; ++y)
    {
        const uint8_t* row = plane.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < kWidth; ++x)
        {
            int v = row[x * bytes];
            if (bytes == 2)
            {
                uint16_t wide;
                std::memcpy(&wide, row + x * bytes, 2);
                v = wide;
            }
            if (value != -1 && v != value)
            {
                return -1;
            }
            value = v;
        }
    }
    return value;
}

std::vector<int> PlaneValues(DataProvider& provider, int frame = 0)
{
    std::vector<int> values;
    for (int z = 0; z < provider.GetSize().z; ++z)
    {
        values.push_back(UniformValue(provider, z, frame));
    }
    return values;
}

std::vector<int> FrameValues(DataProvider& provider)
{
    std::vector<int> values;
    for (int frame = 0; frame < provider.GetFrameCount(); ++frame)
    {
        values.push_back(UniformValue(provider, 0, frame));
    }
    return values;
}

std::vector<std::string> Paths(const fs::path& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
    {
        paths.push_back((folder / name).string());
    }
    return paths;
}

template <class Reader> bool Holds(const DataProvider& provider)
{
    return dynamic_cast<Reader*>(provider.GetReader().get()) != nullptr;
}
} // namespace

TEST(ReaderFactories, NeverReportAFailedOpen)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    VeTest::TempDir folder;
    const std::string missing = (folder / "missing").string();
    const std::string garbage = (folder / "garbage.bin").string();
    Write(garbage, "this is no image file of any kind");
    const std::string empty = (folder / "empty.bin").string();
    Write(empty, "");

    struct Case
    {
        const char* name;
        std::function<DataProvider(const std::string&)> open;
        std::function<bool(const DataProvider&)> holdsItsReader;
    };
    const Case cases[] = {
        {"OpenPNGs", [](const std::string& p) { return OpenPNGs({p}); }, Holds<PNGReader>},
        {"OpenJPEGs", [](const std::string& p) { return OpenJPEGs({p}); }, Holds<JPEGReader>},
        {"OpenBMPs", [](const std::string& p) { return OpenBMPs({p}); }, Holds<BMPReader>},
        {"OpenTIFFs",
         [](const std::string& p) {
             return OpenTIFFs({p, p}, false);
         },
         Holds<TIFFReader>},
        {"OpenTIFF", [](const std::string& p) { return OpenTIFF(p); }, Holds<TIFFReader>},
        {"OpenHDF5", [](const std::string& p) { return OpenHDF5(p); }, Holds<HDF5Reader>},
        {"OpenCZI", [](const std::string& p) { return OpenCZI(p); }, Holds<CZIReader>},
        {"OpenNd2", [](const std::string& p) { return OpenNd2(p); }, Holds<Nd2Reader>},
        {"OpenZarr", [](const std::string& p) { return OpenZarr(p); }, Holds<ZarrReader>},
        {"OpenDICOMs", [](const std::string& p) { return OpenDICOMs({p}); }, Holds<DICOMReader>},
        {"OpenOlympus", [](const std::string& p) { return OpenOlympus(p); }, Holds<OlympusReader>},
    };
    for (const Case& c : cases)
    {
        for (const std::string& input : {missing, garbage, empty})
        {
            SCOPED_TRACE(std::string(c.name) + " " + input);
            DataProvider provider = c.open(input);
            EXPECT_TRUE(provider.Valid());
            EXPECT_TRUE(c.holdsItsReader(provider));
            EXPECT_EQ(provider.GetSize(), glm::ivec3(0, 0, 0));
        }
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.open("").Valid());
    }
    // Nothing at all to open still gives a reader.
    EXPECT_TRUE(Holds<PNGReader>(OpenPNGs({})));
    EXPECT_TRUE(Holds<JPEGReader>(OpenJPEGs({})));
    EXPECT_TRUE(Holds<BMPReader>(OpenBMPs({})));
    EXPECT_TRUE(Holds<TIFFReader>(OpenTIFFs({}, true)));
    EXPECT_TRUE(Holds<DICOMReader>(OpenDICOMs({})));
    EXPECT_EQ(OpenTIFFs({}, false).GetSize(), glm::ivec3(0, 0, 0));
}

TEST(ReaderFactories, OpenStacksOfPlanes)
{
    VeTest::TempDir folder;
    for (int i = 1; i <= 3; ++i)
    {
        const std::string stem = "plane" + std::to_string(i);
        TestImages::WritePng(folder / (stem + ".png"), uint8_t(10 * i));
        TestImages::WriteJpeg(folder / (stem + ".jpg"), uint8_t(10 * i));
        TestImages::WriteBmp(folder / (stem + ".bmp"), uint8_t(10 * i));
        TestImages::WriteTiff(folder / (stem + ".tif"), {uint8_t(10 * i)});
    }
    auto files = [&folder](const char* extension)
    {
        return Paths(folder.Path(),
                     {std::string("plane3") + extension, std::string("plane1") + extension,
                      std::string("plane2") + extension});
    };

    struct Case
    {
        const char* name;
        DataProvider provider;
    };
    Case cases[] = {
        {"png", OpenPNGs(files(".png"))},
        {"jpeg", OpenJPEGs(files(".jpg"))},
        {"bmp", OpenBMPs(files(".bmp"))},
        {"tiff", OpenTIFFs(files(".tif"), false)},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.provider.GetSize(), glm::ivec3(kWidth, kHeight, 3));
        EXPECT_EQ(c.provider.GetFrameCount(), 1);
        EXPECT_EQ(c.provider.GetDataType(), ProjectIO::UINT8);
        EXPECT_EQ(c.provider.GetChannelsCount(), ProjectIO::SingleChannel);
        EXPECT_FALSE(c.provider.HasSupportOfArbitraryReads());
        // In the order given, not the order of the names.
        EXPECT_EQ(PlaneValues(c.provider), (std::vector<int>{30, 10, 20}));
    }
}

TEST(ReaderFactories, TiffFilesAreStacksOrFramesAsAsked)
{
    VeTest::TempDir folder;
    TestImages::WriteTiff(folder / "a.tif", {1});
    TestImages::WriteTiff(folder / "b.tif", {2});
    TestImages::WriteTiff(folder / "c.tif", {3});
    TestImages::WriteTiff(folder / "stack1.tif", {11, 12, 13, 14});
    TestImages::WriteTiff(folder / "stack2.tif", {21, 22, 23, 24});
    const std::vector<std::string> planes = Paths(folder.Path(), {"a.tif", "b.tif", "c.tif"});
    const std::vector<std::string> stacks = Paths(folder.Path(), {"stack1.tif", "stack2.tif"});

    DataProvider asPlanes = OpenTIFFs(planes, false);
    EXPECT_EQ(asPlanes.GetSize(), glm::ivec3(kWidth, kHeight, 3));
    EXPECT_EQ(asPlanes.GetFrameCount(), 1);
    EXPECT_EQ(PlaneValues(asPlanes), (std::vector<int>{1, 2, 3}));

    DataProvider asFrames = OpenTIFFs(planes, true);
    EXPECT_EQ(asFrames.GetSize(), glm::ivec3(kWidth, kHeight, 1));
    EXPECT_EQ(asFrames.GetFrameCount(), 3);
    EXPECT_EQ(FrameValues(asFrames), (std::vector<int>{1, 2, 3}));

    // Multi-page first file: every file is a frame whatever the flag says.
    DataProvider stacksOfFrames = OpenTIFFs(stacks, false);
    EXPECT_EQ(stacksOfFrames.GetSize(), glm::ivec3(kWidth, kHeight, 4));
    EXPECT_EQ(stacksOfFrames.GetFrameCount(), 2);
    EXPECT_EQ(PlaneValues(stacksOfFrames, 1), (std::vector<int>{21, 22, 23, 24}));

    // One file: its pages are the stack, as with the flag set.
    for (bool stackPerFile : {false, true})
    {
        DataProvider single = OpenTIFFs({stacks[0]}, stackPerFile);
        EXPECT_EQ(single.GetSize(), glm::ivec3(kWidth, kHeight, 4));
        EXPECT_EQ(single.GetFrameCount(), 1);
        EXPECT_EQ(PlaneValues(single), (std::vector<int>{11, 12, 13, 14}));
    }

    DataProvider one = OpenTIFF(stacks[1]);
    EXPECT_EQ(one.GetSize(), glm::ivec3(kWidth, kHeight, 4));
    EXPECT_EQ(one.GetFrameCount(), 1);
    EXPECT_EQ(PlaneValues(one), (std::vector<int>{21, 22, 23, 24}));
}

TEST(ReaderFactories, OpenHdf5Volumes)
{
    VeTest::TempDir folder;
    const fs::path path = folder / "volume.h5";
    TestImages::WriteHdf5(path, {100, 200, 300, 400, 500});
    DataProvider provider = OpenHDF5(path.string());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(kWidth, kHeight, 5));
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_TRUE(provider.HasSupportOfArbitraryReads());
    EXPECT_EQ(provider.GetNativeHDF5Reader(), provider.GetReader().get());
    EXPECT_EQ(PlaneValues(provider), (std::vector<int>{100, 200, 300, 400, 500}));
}

TEST(ReaderFactories, TheProviderKeepsItsReaderAndCopiesShareIt)
{
    VeTest::TempDir folder;
    TestImages::WriteTiff(folder / "stack.tif", {5, 6});
    std::weak_ptr<IReader> watched;
    DataProvider survivor;
    {
        DataProvider provider = OpenTIFF((folder / "stack.tif").string());
        watched = provider.GetReader();
        DataProvider copy = provider;
        EXPECT_EQ(copy.GetReader(), provider.GetReader());
        copy.SetIncludedChannels({0});
        EXPECT_EQ(provider.GetIncludedChannels(), std::vector<int>{0});
        survivor = copy;
    }
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(PlaneValues(survivor), (std::vector<int>{5, 6}));
    survivor = DataProvider();
    EXPECT_TRUE(watched.expired());
}

namespace
{
using Writer = std::function<void(const fs::path&, uint8_t)>;

// What the engine's project creation does with a description: the factory of the
// file type over the file list.
DataProvider OpenDescribed(DD& description)
{
    const std::vector<std::string> files = description.GetFileList();
    switch (description.GetFileType())
    {
    case DD::TIFF:
        return OpenTIFFs(files, false);
    case DD::PNG:
        return OpenPNGs(files);
    case DD::JPEG:
        return OpenJPEGs(files);
    case DD::BMP:
        return OpenBMPs(files);
    case DD::DICOM:
        return OpenDICOMs(files);
    default:
        return DataProvider();
    }
}
} // namespace

TEST(ReaderFactories, DescribedSeriesOpenInNumberOrder)
{
    struct Case
    {
        const char* extension;
        DD::FileType type;
        Writer write;
    };
    const Case cases[] = {
        {".tif", DD::TIFF, [](const fs::path& p, uint8_t v) { TestImages::WriteTiff(p, {v}); }},
        {".png", DD::PNG, TestImages::WritePng},
        {".jpg", DD::JPEG, TestImages::WriteJpeg},
        {".bmp", DD::BMP, TestImages::WriteBmp},
    };
    VeTest::TempDir folder;
    // Every format's series side by side, with strays that fit none of them.
    for (const Case& c : cases)
    {
        for (int i : {12, 3, 1, 10, 2, 7})
        {
            c.write(folder / ("cell_t001_z" + std::to_string(i) + c.extension), uint8_t(i));
        }
        c.write(folder / (std::string("cell_t001_zz5") + c.extension), 99);
        c.write(folder / (std::string("other_4") + c.extension), 99);
    }
    Write(folder / "cell_t001_z4.txt", "notes");

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        DD description;
        description.InspectByReferenceFile(
            (folder / (std::string("cell_t001_z7") + c.extension)).string());
        EXPECT_EQ(description.GetFileType(), c.type);
        DataProvider provider = OpenDescribed(description);
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(kWidth, kHeight, 6));
        EXPECT_EQ(PlaneValues(provider), (std::vector<int>{1, 2, 3, 7, 10, 12}));
    }
}

TEST(ReaderFactories, AnUnreadableFileInADescribedSeries)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    VeTest::TempDir folder;
    for (int i : {1, 3})
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        TestImages::WritePng(folder / ("p" + std::to_string(i) + ".png"), uint8_t(i));
        TestImages::WriteTiff(folder / ("t" + std::to_string(i) + ".tif"), {uint8_t(i)});
#pragma GCC diagnostic pop
    }
    Write(folder / "p2.png", "\x89PNG but nothing after");
    Write(folder / "t2.tif", "II*\0 broken");

    for (const char* reference : {"p1.png", "t1.tif"})
    {
        SCOPED_TRACE(reference);
        DD description;
        description.InspectByReferenceFile((folder / reference).string());
        DataProvider provider = OpenDescribed(description);
        // The broken plane reads as zeros; the others as written.
        EXPECT_EQ(provider.GetSize(), glm::ivec3(kWidth, kHeight, 3));
        EXPECT_EQ(PlaneValues(provider), (std::vector<int>{1, 0, 3}));
    }
    // A broken first file leaves a provider with nothing to read.
    Write(folder / "q1.png", "broken");
    TestImages::WritePng(folder / "q2.png", 2);
    Write(folder / "u1.tif", "broken");
    TestImages::WriteTiff(folder / "u2.tif", {2});
    for (const char* reference : {"q2.png", "u2.tif"})
    {
        SCOPED_TRACE(reference);
        DD description;
        description.InspectByReferenceFile((folder / reference).string());
        EXPECT_EQ(description.GetFileList().size(), 2u);
        DataProvider provider = OpenDescribed(description);
        EXPECT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(0, 0, 0));
        EXPECT_EQ(provider.GetFrameCount(), 0);
    }
    EXPECT_FALSE(log.Text().empty());
}

TEST(ReaderFactories, ADescribedDicomSeriesOpens)
{
    VeTest::LogCapture log;
    VeTest::TempDir folder;
    for (const auto& entry : fs::directory_iterator(kCtSeries))
    {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    Write(folder / "README", "not DICOM");

    DD description;
    description.InspectByReferenceFile((folder / "2693").string());
    ASSERT_EQ(description.GetFileType(), DD::DICOM);
    EXPECT_EQ(description.GetFileList().size(), 5u);
    DataProvider provider = OpenDescribed(description);
    EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 16, 5));
    EXPECT_EQ(provider.GetDefaultOpticalModel(), IReader::ABSORPTION);
    for (int z = 0; z < 5; ++z)
    {
        EXPECT_TRUE(provider.ReadBlock({0, 0, z}, {16, 16, 1}, 0).Valid()) << z;
    }
}
