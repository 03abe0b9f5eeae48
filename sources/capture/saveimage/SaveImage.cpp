#include "capture/saveimage/SaveImage.h"
#include "capture/saveimage/detail/ImageEncoding.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace SaveImageDetail
{
Ve::Status CheckPicture(const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    if (size.x < 1 || size.y < 1 || size.z < 1 || picture.GetData() == nullptr)
    {
        return Ve::Status::Error("the picture of " + std::to_string(size.x) + " x " +
                                 std::to_string(size.y) + " pixels holds no pixels");
    }
    if (picture.GetDataSize() < picture.GetScanLineSizeAligned() * uint64_t(size.y))
    {
        return Ve::Status::Error("the picture holds fewer bytes than its rows need");
    }
    return Ve::Status::Ok();
}

Ve::Status WriteFileBytes(const std::string& path, Qe::Location::Type root,
                          const std::vector<uint8_t>& bytes)
{
    namespace fs = std::filesystem;
    if (path.empty())
    {
        return Ve::Status::Error("no file name");
    }
    if (root == Qe::Location::Resources)
    {
        return Ve::Status::Error("the resources cannot be written");
    }
    fs::path given;
    try
    {
        given = Qe::FileSystem::GetPathFromBytes(path.c_str());
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(std::string("the path is not UTF-8: ") + e.what());
    }
    fs::path target =
        root == Qe::Location::WorkingDir ? given : Qe::FileSystem::GetAbsolutePath(given, root);
    if (target.filename().empty())
    {
        return Ve::Status::Error("the path names a folder");
    }
    if (root != Qe::Location::WorkingDir && target.has_parent_path())
    {
        // A folder that cannot be made shows as the write's error.
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
    return Platform::ReplaceFileDurably(
        target, TempPathBeside(target),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace SaveImageDetail

namespace
{
using namespace SaveImageDetail;

void AssertImage(const Raster& picture)
{
    VEASSERT(picture.GetSize().z == 1, "This function is only for images");
}

std::vector<uint8_t> BytesOrEmpty(Ve::Result<std::vector<uint8_t>> encoded)
{
    if (!encoded)
    {
        VE_LOG_ERROR("%s", encoded.Reason().c_str());
        return {};
    }
    return std::move(encoded).Value();
}

void SaveEncoded(const Ve::Result<std::vector<uint8_t>>& encoded, const std::string& path,
                 Qe::Location::Type root)
{
    Ve::Status written =
        encoded ? WriteFileBytes(path, root, encoded.Value()) : encoded.GetStatus();
    if (!written)
    {
        VE_LOG_ERROR("Cannot write the image file \"%s\": %s", path.c_str(),
                     written.Reason().c_str());
    }
}

void SaveTiff(const Raster& raster, const Ve::Result<TiffLayout>& layout, const std::string& path,
              bool asynchronous)
{
    if (!layout)
    {
        VE_LOG_ERROR("Cannot write the TIFF file \"%s\": %s", path.c_str(),
                     layout.Reason().c_str());
        return;
    }
    auto job = [raster, layout = layout.Value(), path]
    {
        if (Ve::Status written = WriteTiff(raster, layout, path); !written)
        {
            VE_LOG_ERROR("Cannot write the TIFF file \"%s\": %s", path.c_str(),
                         written.Reason().c_str());
        }
    };
    if (asynchronous)
    {
        TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(std::move(job)));
    }
    else
    {
        job();
    }
}
} // namespace

std::vector<uint8_t> Raster2JPEG(Raster picture, uint8_t quality)
{
    AssertImage(picture);
    return BytesOrEmpty(EncodeJpeg(picture, quality));
}

std::vector<uint8_t> Raster2PNG(Raster picture)
{
    AssertImage(picture);
    return BytesOrEmpty(EncodePng(picture));
}

void WriteJpegFile(Raster picture, std::string path, Qe::Location::Type root, uint8_t quality)
{
    AssertImage(picture);
    TaskManager::GetInstance().AddPriorityTask(
        TaskManager::Task([picture = std::move(picture), path = std::move(path), root, quality]
                          { SaveEncoded(EncodeJpeg(picture, quality), path, root); }));
}

void WritePngFile(Raster picture, std::string path, Qe::Location::Type root, bool asynchronous)
{
    AssertImage(picture);
    if (!asynchronous)
    {
        SaveEncoded(EncodePng(picture), path, root);
        return;
    }
    TaskManager::GetInstance().AddPriorityTask(
        TaskManager::Task([picture = std::move(picture), path = std::move(path), root]
                          { SaveEncoded(EncodePng(picture), path, root); }));
}

void WriteTiffFile(Raster volume, int samplesPerPixel, std::string path, bool asynchronous)
{
    SaveTiff(volume, PlainTiffLayout(volume, samplesPerPixel), path, asynchronous);
}

void WriteTiffFile(Raster volume, int channelsPerPixel, std::vector<unsigned> channels,
                   std::string path, bool asynchronous)
{
    SaveTiff(volume, SelectionTiffLayout(volume, channelsPerPixel, channels), path, asynchronous);
}

void WriteTiffFileWithExclusion(Raster labels, const uint8_t* excludedLabels, std::string path,
                                bool asynchronous)
{
    SaveTiff(labels, ExclusionTiffLayout(labels, excludedLabels), path, asynchronous);
}
