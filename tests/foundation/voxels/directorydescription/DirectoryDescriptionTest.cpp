#include "foundation/voxels/directorydescription/DirectoryDescription.h"

#include "platform/Nd2Library.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using DD = DirectoryDescription;

namespace
{
const fs::path kDicomSeries =
    "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001";

void Write(const fs::path& path, const std::string& bytes = "")
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of a real DICOM file with `from` replaced by `to` once in its bytes.
void CopyPatched(const fs::path& source, const fs::path& target, const std::string& from,
                 const std::string& to)
{
    std::string bytes = ReadAll(source);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << source;
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << source;
    bytes.replace(at, from.size(), to);
    Write(target, bytes);
}

// Instance Number (0020,0013) becomes the retired (0020,0014): no image index.
void CopyWithoutImageIndex(const fs::path& source, const fs::path& target)
{
    CopyPatched(source, target, std::string("\x20\x00\x13\x00IS", 6),
                std::string("\x20\x00\x14\x00IS", 6));
}

// Study ID (0020,0010) "2 " becomes "3 ".
void CopyToOtherStudy(const fs::path& source, const fs::path& target)
{
    CopyPatched(source, target, std::string("\x20\x00\x10\x00SH\x02\x00\x32", 9),
                std::string("\x20\x00\x10\x00SH\x02\x00\x33", 9));
}

// The five CT slices (instance numbers 6 to 10) under names whose order is the
// reverse of theirs.
const std::pair<const char*, const char*> kCtSlices[] = {
    {"2062", "e"}, {"2392", "d"}, {"2693", "c"}, {"3023", "b"}, {"3353", "a"}};

void CopyCtSeries(const fs::path& folder)
{
    for (const auto& slice : kCtSlices)
    {
        fs::copy_file(kDicomSeries / "CT5N" / slice.first, folder / slice.second);
    }
}

// The two scout images of the same study (series 4).
void CopyScoutSeries(const fs::path& folder)
{
    fs::copy_file(kDicomSeries / "CT2N" / "6293", folder / "6293");
    fs::copy_file(kDicomSeries / "CT2N" / "6924", folder / "6924");
}

std::vector<std::string> InFolder(const fs::path& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
    {
        paths.push_back((folder / name).string());
    }
    return paths;
}

std::vector<std::string> Sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

struct SeriesCase
{
    const char* title;
    std::vector<std::string> files;
    std::string reference;
    DD::FileType type;
    std::string templateString;
    int keyPosCount;
    int varying;
    std::vector<std::string> expected;
    std::vector<int32_t> keyPosOrder;
};
} // namespace

TEST(DirectoryDescription, NumberedSeriesAreFoundAndOrdered)
{
    const SeriesCase cases[] = {
        {"zero-padded numbers",
         {"img_0009.tif", "img_0010.tif", "img_0008.tif"},
         "img_0009.tif",
         DD::TIFF,
         "img_<0>.tif",
         1,
         1,
         {"img_0008.tif", "img_0009.tif", "img_0010.tif"},
         {0}},
        {"numbers by value, not by text",
         {"img_9.tif", "img_10.tif", "img_1.tif"},
         "img_10.tif",
         DD::TIFF,
         "img_<0>.tif",
         1,
         1,
         {"img_1.tif", "img_9.tif", "img_10.tif"},
         {0}},
        {"two varying positions: the second one first, the others cyclically",
         {"s1_t1_z1.png", "s1_t1_z2.png", "s1_t1_z3.png", "s1_t2_z1.png", "s1_t2_z2.png",
          "s1_t2_z3.png"},
         "s1_t2_z3.png",
         DD::PNG,
         "s<0>_t<1>_z<2>.png",
         3,
         2,
         {"s1_t1_z1.png", "s1_t2_z1.png", "s1_t1_z2.png", "s1_t2_z2.png", "s1_t1_z3.png",
          "s1_t2_z3.png"},
         {2, 0, 1}},
        {"no digits: the reference alone",
         {"scan.tif", "scan2.tif", "other.tif"},
         "scan.tif",
         DD::TIFF,
         "scan.tif",
         0,
         0,
         {"scan.tif"},
         {}},
        {"extensions are matched with their case",
         {"img_0002.tif", "IMG_0001.TIF", "img_0001.TIF", "img_0003.tif"},
         "img_0002.tif",
         DD::TIFF,
         "img_<0>.tif",
         1,
         1,
         {"img_0002.tif", "img_0003.tif"},
         {0}},
        {"a mixed folder",
         {"img_1.png", "img_2.png", "img_3.jpg", "img_4.png.bak", "img_x.png", "notes.txt",
          "img_5.PNG", "im_6.png"},
         "img_2.png",
         DD::PNG,
         "img_<0>.png",
         1,
         1,
         {"img_1.png", "img_2.png"},
         {0}},
        {"an upper-case extension is recognised",
         {"IMG_2.TIFF", "IMG_1.TIFF"},
         "IMG_2.TIFF",
         DD::TIFF,
         "IMG_<0>.TIFF",
         1,
         1,
         {"IMG_1.TIFF", "IMG_2.TIFF"},
         {0}},
        {"jpeg",
         {"photo_01.jpeg", "photo_02.jpeg", "photo_03.jpg"},
         "photo_02.jpeg",
         DD::JPEG,
         "photo_<0>.jpeg",
         1,
         1,
         {"photo_01.jpeg", "photo_02.jpeg"},
         {0}},
        {"bmp",
         {"b10.bmp", "b2.bmp"},
         "b10.bmp",
         DD::BMP,
         "b<0>.bmp",
         1,
         1,
         {"b2.bmp", "b10.bmp"},
         {0}},
        {"numbers beyond 32 bits",
         {"cell_20240101120000_z1.tif", "cell_20240101120000_z2.tif", "cell_20240101120500_z1.tif",
          "cell_20240101120500_z2.tif"},
         "cell_20240101120000_z1.tif",
         DD::TIFF,
         "cell_<0>_z<1>.tif",
         2,
         2,
         {"cell_20240101120000_z1.tif", "cell_20240101120500_z1.tif", "cell_20240101120000_z2.tif",
          "cell_20240101120500_z2.tif"},
         {1, 0}},
        {"equal values written differently are ordered by name",
         {"a_7.tif", "a_007.tif", "a_08.tif", "a_6.tif"},
         "a_7.tif",
         DD::TIFF,
         "a_<0>.tif",
         1,
         1,
         {"a_6.tif", "a_007.tif", "a_7.tif", "a_08.tif"},
         {0}},
        {"pattern characters in names are taken literally",
         {"scan.1.tif", "scan.2.tif", "scanX3.tif", "a(1)+[2]^$.tif", "a(3)+[2]^$.tif",
          "a(3)+[22]^$.tif", "a(3)-[2]^$.tif"},
         "scan.2.tif",
         DD::TIFF,
         "scan.<0>.tif",
         1,
         1,
         {"scan.1.tif", "scan.2.tif"},
         {0}},
        {"pattern characters around two positions",
         {"scan.1.tif", "a(1)+[2]^$.tif", "a(3)+[2]^$.tif", "a(3)+[22]^$.tif", "a(3)-[2]^$.tif"},
         "a(3)+[2]^$.tif",
         DD::TIFF,
         "a(<0>)+[<1>]^$.tif",
         2,
         2,
         {"a(1)+[2]^$.tif", "a(3)+[2]^$.tif", "a(3)+[22]^$.tif"},
         {1, 0}},
        {"a Zarr store is named by its attributes file",
         {".zattrs", ".zarray", "0.0.0", "x.zattrs"},
         ".zattrs",
         DD::ZARR,
         ".zattrs",
         0,
         0,
         {".zattrs"},
         {}},
        {"an unrecognised extension is described but gives no files",
         {"img_1.xyz", "img_2.xyz"},
         "img_1.xyz",
         DD::Invalid,
         "img_<0>.xyz",
         1,
         1,
         {},
         {}},
    };
    for (const SeriesCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        VeTest::TempDir folder;
        for (const std::string& name : c.files)
        {
            Write(folder / name);
        }
        DD description;
        description.InspectByReferenceFile((folder / c.reference).string());
        EXPECT_EQ(description.GetFileType(), c.type);
        EXPECT_EQ(description.GetTemplateString(), c.templateString);
        EXPECT_EQ(description.GetKeyPosCount(), c.keyPosCount);
        EXPECT_EQ(description.GetNumberOfKeyPositionsWithUniqueValues(), c.varying);
        EXPECT_EQ(description.GetOnlyReferenceFile(), c.reference);
        EXPECT_EQ(description.GetFileList(), InFolder(folder.Path(), c.expected));
        if (c.type != DD::Invalid)
        {
            EXPECT_EQ(DD::FileKeyCombo::keyPosOrder, c.keyPosOrder);
        }
    }
}

TEST(DirectoryDescription, SingleFileFormatsListTheReferenceStem)
{
    const std::pair<const char*, DD::FileType> cases[] = {
        {"cells.ims", DD::Imaris}, {"a.czi", DD::CZI},  {"b_01.CZI", DD::CZI},
        {"c.vsi", DD::VSI},        {"d.oir", DD::OIR},  {"e.lif", DD::LIF},
        {"f.sld", DD::SLD},        {"g.Sldy", DD::SLD}, {"h.2.ims", DD::Imaris},
    };
    VeTest::TempDir folder;
    for (const auto& c : cases)
    {
        Write(folder / c.first);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        DD description;
        description.InspectByReferenceFile((folder / c.first).string());
        EXPECT_EQ(description.GetFileType(), c.second);
        const std::string name = c.first;
        EXPECT_EQ(description.GetFileList(),
                  std::vector<std::string>{name.substr(0, name.rfind('.'))});
    }
}

TEST(DirectoryDescription, NothingInspectedOrNothingThere)
{
    DD fresh;
    EXPECT_EQ(fresh.GetFileType(), DD::Null);
    EXPECT_EQ(fresh.GetKeyPosCount(), 0);
    EXPECT_EQ(fresh.GetNumberOfKeyPositionsWithUniqueValues(), 0);
    EXPECT_EQ(fresh.GetTemplateString(), "");
    EXPECT_TRUE(fresh.GetFileList().empty());

    VeTest::TempDir folder;
    const fs::path emptyFolder = folder / "empty";
    fs::create_directory(emptyFolder);
    for (const fs::path& reference :
         {emptyFolder / "img_0001.tif", emptyFolder / "nothing", emptyFolder, fs::path()})
    {
        SCOPED_TRACE(reference);
        DD description;
        description.InspectByReferenceFile(reference.string());
        EXPECT_EQ(description.GetFileType(), DD::Invalid);
        EXPECT_TRUE(description.GetFileList().empty());
    }
}

TEST(DirectoryDescription, ABareNameIsDescribedInTheWorkingFolder)
{
    VeTest::TempDir folder;
    Write(folder / "z_2.png");
    Write(folder / "z_1.png");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    DD description;
    description.InspectByReferenceFile("z_2.png");
    const std::vector<std::string> list = description.GetFileList();
    fs::current_path(previous);
    EXPECT_EQ(description.GetFileType(), DD::PNG);
    EXPECT_EQ(list, (std::vector<std::string>{"z_1.png", "z_2.png"}));
}

TEST(DirectoryDescription, SetKeyPosChoosesThePositionComparedFirst)
{
    VeTest::TempDir folder;
    for (const char* name : {"t1_z1.tif", "t1_z2.tif", "t2_z1.tif", "t2_z2.tif"})
    {
        Write(folder / name);
    }
    DD description;
    description.InspectByReferenceFile((folder / "t1_z1.tif").string());
    const std::vector<std::string> byZ =
        InFolder(folder.Path(), {"t1_z1.tif", "t2_z1.tif", "t1_z2.tif", "t2_z2.tif"});
    const std::vector<std::string> byT =
        InFolder(folder.Path(), {"t1_z1.tif", "t1_z2.tif", "t2_z1.tif", "t2_z2.tif"});
    EXPECT_EQ(description.GetFileList(), byZ);

    description.SetKeyPos(0);
    EXPECT_EQ(description.GetFileList(), byT);
    EXPECT_EQ(DD::FileKeyCombo::keyPosOrder, (std::vector<int32_t>{0, 1}));

    description.SetKeyPos(-1); // ignored
    EXPECT_EQ(description.GetFileList(), byT);

    description.SetKeyPos(5); // 5 mod 2
    EXPECT_EQ(description.GetFileList(), byZ);
    EXPECT_EQ(DD::FileKeyCombo::keyPosOrder, (std::vector<int32_t>{1, 0}));

    description.SetKeyPos(2147483647);
    EXPECT_EQ(description.GetFileList(), byZ);
}

TEST(DirectoryDescription, ASecondInspectionStartsAfresh)
{
    VeTest::TempDir first;
    VeTest::TempDir second;
    for (const char* name : {"s1_t1_z1.tif", "s1_t2_z1.tif", "s1_t1_z2.tif"})
    {
        Write(first / name);
    }
    for (const char* name : {"plane3.tif", "plane1.tif"})
    {
        Write(second / name);
    }
    DD description;
    description.InspectByReferenceFile((first / "s1_t1_z1.tif").string());
    EXPECT_EQ(description.GetFileList().size(), 3u);
    description.SetKeyPos(1);

    description.InspectByReferenceFile((second / "plane1.tif").string());
    EXPECT_EQ(description.GetKeyPosCount(), 1);
    EXPECT_EQ(description.GetNumberOfKeyPositionsWithUniqueValues(), 1);
    EXPECT_EQ(description.GetFileList(), InFolder(second.Path(), {"plane1.tif", "plane3.tif"}));

    description.InspectByReferenceFile((second / "missing.tif").string());
    EXPECT_EQ(description.GetFileType(), DD::Invalid);
    EXPECT_TRUE(description.GetFileList().empty());
}

TEST(DirectoryDescription, DescriptionsOnSeveralThreadsDoNotMix)
{
    VeTest::TempDir folder;
    for (int i = 0; i < 40; ++i)
    {
        Write(folder / ("a_" + std::to_string(i) + "_b_" + std::to_string(i % 3) + ".tif"));
        Write(folder / ("plane" + std::to_string(i) + ".png"));
    }
    auto describe = [&folder](const std::string& reference, std::vector<int32_t> order, bool& ok)
    {
        ok = true;
        for (int round = 0; round < 20; ++round)
        {
            DD description;
            description.InspectByReferenceFile((folder / reference).string());
            const std::vector<std::string> list = description.GetFileList();
            ok = ok && list.size() == 40 && DD::FileKeyCombo::keyPosOrder == order;
        }
    };
    bool tiffOk = false;
    bool pngOk = false;
    std::thread tiff(describe, "a_1_b_1.tif", std::vector<int32_t>{1, 0}, std::ref(tiffOk));
    std::thread png(describe, "plane7.png", std::vector<int32_t>{0}, std::ref(pngOk));
    tiff.join();
    png.join();
    EXPECT_TRUE(tiffOk);
    EXPECT_TRUE(pngOk);
}

TEST(DirectoryDescription, TheExtensionDecidesWhatIsTriedAsDicom)
{
    VeTest::TempDir folder;
    Write(folder / "picture.bmp", "BM not really a bitmap");
    Write(folder / "fake.dcm", "not DICOM");
    Write(folder / "README", "no extension, no DICOM");
    fs::copy_file(kDicomSeries / "CT5N" / "2062", folder / "slice.bmp");
    fs::copy_file(kDicomSeries / "CT5N" / "2392", folder / "SLICE.DCM");

    struct Case
    {
        const char* name;
        bool ignoreExtension;
        DD::FileType type;
    };
    const Case cases[] = {
        {"picture.bmp", false, DD::BMP},  {"picture.bmp", true, DD::Invalid},
        {"slice.bmp", false, DD::BMP},    {"slice.bmp", true, DD::DICOM},
        {"fake.dcm", false, DD::Invalid}, {"SLICE.DCM", false, DD::DICOM},
        {"README", false, DD::Invalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.ignoreExtension ? " ignoring" : ""));
        DD description;
        description.InspectByReferenceFile((folder / c.name).string(), c.ignoreExtension);
        EXPECT_EQ(description.GetFileType(), c.type);
    }

    // Ignoring the extension, the whole folder is searched for the series.
    DD description;
    description.InspectByReferenceFile((folder / "slice.bmp").string(), true);
    EXPECT_EQ(Sorted(description.GetFileList()),
              InFolder(folder.Path(), {"SLICE.DCM", "slice.bmp"}));
}

TEST(DirectoryDescription, ADicomSeriesIsOrderedByImageIndex)
{
    VeTest::TempDir folder;
    CopyCtSeries(folder.Path());
    CopyScoutSeries(folder.Path());
    Write(folder / "junk", "neither DICOM nor anything else");
    Write(folder / "empty");
    fs::create_directory(folder / "subfolder");
    Write(folder / "notes.txt", "text");

    for (const char* reference : {"b", "e"})
    {
        SCOPED_TRACE(reference);
        DD description;
        description.InspectByReferenceFile((folder / reference).string());
        EXPECT_EQ(description.GetFileType(), DD::DICOM);
        EXPECT_EQ(description.GetTemplateString(), "<0>");
        EXPECT_EQ(description.GetKeyPosCount(), 1);
        EXPECT_EQ(description.GetFileList(), InFolder(folder.Path(), {"e", "d", "c", "b", "a"}));
    }

    DD scout;
    scout.InspectByReferenceFile((folder / "6924").string());
    EXPECT_EQ(scout.GetFileType(), DD::DICOM);
    EXPECT_EQ(scout.GetFileList(), InFolder(folder.Path(), {"6293", "6924"}));
}

TEST(DirectoryDescription, OfTwoDicomFilesWithOneIndexOneStays)
{
    VeTest::TempDir folder;
    CopyCtSeries(folder.Path());
    fs::copy_file(folder / "e", folder / "e2");
    DD description;
    description.InspectByReferenceFile((folder / "a").string());
    const std::vector<std::string> list = description.GetFileList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_TRUE(list[0] == (folder / "e").string() || list[0] == (folder / "e2").string());
    EXPECT_EQ(std::vector<std::string>(list.begin() + 1, list.end()),
              InFolder(folder.Path(), {"d", "c", "b", "a"}));
}

TEST(DirectoryDescription, ADicomSeriesWithoutImageIndexKeepsItsOwnFiles)
{
    VeTest::TempDir folder;
    CopyCtSeries(folder.Path());
    fs::remove(folder / "c");
    CopyWithoutImageIndex(kDicomSeries / "CT5N" / "2693", folder / "c");
    CopyScoutSeries(folder.Path());
    Write(folder / "junk", "not DICOM");

    DD description;
    description.InspectByReferenceFile((folder / "c").string());
    EXPECT_EQ(description.GetFileType(), DD::DICOM);
    // Listing order: the DICOM reader orders them by position.
    EXPECT_EQ(Sorted(description.GetFileList()),
              InFolder(folder.Path(), {"a", "b", "c", "d", "e"}));
}

TEST(DirectoryDescription, DicomFilesAreGroupedBySeriesOfTheStudy)
{
    VeTest::TempDir folder;
    CopyCtSeries(folder.Path());
    CopyScoutSeries(folder.Path());
    CopyToOtherStudy(kDicomSeries / "CT5N" / "3353", folder / "other");
    Write(folder / "junk", "not DICOM");

    DD description;
    const std::map<uint32_t, std::string> series =
        description.InspectForDicomSeriesByReferenceFile((folder / "c").string());
    EXPECT_EQ(series,
              (std::map<uint32_t, std::string>{{4, "Scout "}, {5, "SmartScore - Gated 0.5 sec"}}));
    EXPECT_EQ(description.GetFileType(), DD::DICOM);
    EXPECT_EQ(description.GetTemplateString(), "<0>");
    EXPECT_EQ(description.GetKeyPosCount(), 1);

    description.SelectDicomFilesBySeries(5);
    EXPECT_EQ(description.GetFileType(), DD::DICOM);
    EXPECT_EQ(Sorted(description.GetFileList()),
              InFolder(folder.Path(), {"a", "b", "c", "d", "e"}));

    description.SelectDicomFilesBySeries(4);
    EXPECT_EQ(Sorted(description.GetFileList()), InFolder(folder.Path(), {"6293", "6924"}));

    description.SelectDicomFilesBySeries(7);
    EXPECT_EQ(description.GetFileType(), DD::Invalid);
    EXPECT_TRUE(description.GetFileList().empty());

    // The other study's file groups its own study only.
    DD other;
    EXPECT_EQ(other.InspectForDicomSeriesByReferenceFile((folder / "other").string()),
              (std::map<uint32_t, std::string>{{5, "SmartScore - Gated 0.5 sec"}}));
    other.SelectDicomFilesBySeries(5);
    EXPECT_EQ(other.GetFileList(), InFolder(folder.Path(), {"other"}));
}

TEST(DirectoryDescription, NoSeriesGroupingWithoutADicomReferenceWithIndex)
{
    VeTest::TempDir folder;
    CopyCtSeries(folder.Path());
    CopyWithoutImageIndex(kDicomSeries / "CT5N" / "2062", folder / "noindex");
    Write(folder / "junk", "not DICOM");
    for (const char* reference : {"noindex", "junk", "missing"})
    {
        SCOPED_TRACE(reference);
        DD description;
        EXPECT_TRUE(description.InspectForDicomSeriesByReferenceFile((folder / reference).string())
                        .empty());
        EXPECT_EQ(description.GetFileType(), DD::Invalid);
        description.SelectDicomFilesBySeries(5);
        EXPECT_TRUE(description.GetFileList().empty());
    }
}

namespace
{
// Opens the files it is told of as one 4 x 3 plane of 8-bit samples.
class OpeningNd2Library : public Platform::Nd2Library
{
public:
    explicit OpeningNd2Library(std::string path) : m_path(std::move(path)) {}

    Ve::Result<Platform::Nd2FileHandle> Lim_FileOpenForReadUtf8(const std::string& path) override
    {
        if (path != m_path)
        {
            return Ve::Status::Error("not the test's file");
        }
        return reinterpret_cast<Platform::Nd2FileHandle>(&m_handle);
    }
    void Lim_FileClose(Platform::Nd2FileHandle) override {}
    std::string Lim_FileGetAttributes(Platform::Nd2FileHandle) override
    {
        return R"({"widthPx":4,"heightPx":3,"componentCount":1,"bitsPerComponentInMemory":8,)"
               R"("pixelDataType":"unsigned","sequenceCount":1})";
    }
    std::string Lim_FileGetMetadata(Platform::Nd2FileHandle) override { return ""; }
    uint32_t Lim_FileGetCoordSize(Platform::Nd2FileHandle) override { return 0; }
    uint32_t Lim_FileGetCoordInfo(Platform::Nd2FileHandle, uint32_t, std::string&) override
    {
        return 0;
    }
    bool Lim_FileGetSeqIndexFromCoords(Platform::Nd2FileHandle, const std::vector<uint32_t>&,
                                       uint32_t& seqIndex) override
    {
        seqIndex = 0;
        return true;
    }
    bool Lim_FileGetImageData(Platform::Nd2FileHandle, uint32_t, Platform::Nd2Picture&) override
    {
        return false;
    }

private:
    std::string m_path;
    int m_handle = 0;
};
} // namespace

TEST(DirectoryDescription, AnNd2FileCountsOnlyWhenTheLibraryOpensIt)
{
    VeTest::TempDir folder;
    Write(folder / "stack.nd2", "ND2 bytes");
    Write(folder / "other.nd2", "ND2 bytes");
    const std::string stack = (folder / "stack.nd2").string();

    // This platform's default library opens nothing.
    DD unavailable;
    unavailable.InspectByReferenceFile(stack);
    EXPECT_EQ(unavailable.GetFileType(), DD::Invalid);
    EXPECT_TRUE(unavailable.GetFileList().empty());

    auto previous = Platform::SetNd2Library(std::make_shared<OpeningNd2Library>(stack));
    DD opened;
    opened.InspectByReferenceFile(stack);
    DD refused;
    refused.InspectByReferenceFile((folder / "other.nd2").string());
    Platform::SetNd2Library(previous);

    EXPECT_EQ(opened.GetFileType(), DD::ND2);
    EXPECT_EQ(opened.GetFileList(), std::vector<std::string>{"stack"});
    EXPECT_EQ(refused.GetFileType(), DD::Invalid);
}
