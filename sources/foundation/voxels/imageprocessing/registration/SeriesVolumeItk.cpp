// The only file of the engine that includes the image library's headers.
#include "foundation/voxels/imageprocessing/registration/detail/SeriesVolume.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"

#include <itkBMPImageIOFactory.h>
#include <itkCastImageFilter.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMImageIOFactory.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageIOFactory.h>
#include <itkImageSeriesReader.h>
#include <itkJPEGImageIOFactory.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkOutputWindow.h>
#include <itkPNGImageIOFactory.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkTIFFImageIOFactory.h>

#include <mutex>
#include <system_error>

namespace RegistrationDetail
{
using FloatImage = itk::Image<float, 3>;
using UInt16Image = itk::Image<uint16_t, 3>;

class SeriesVolume
{
public:
    explicit SeriesVolume(FloatImage::Pointer image) : image(std::move(image)) {}
    FloatImage::Pointer image;
};

namespace
{
// The library's warnings and errors go to the engine's log instead of standard error.
class LogOutputWindow : public itk::OutputWindow
{
public:
    itkNewMacro(LogOutputWindow);
    void DisplayText(const char* text) override { ::Print(LogLevel::Info, "%s", text); }
    void DisplayErrorText(const char* text) override { ::Print(LogLevel::Error, "%s", text); }
    void DisplayWarningText(const char* text) override { ::Print(LogLevel::Warning, "%s", text); }
    void DisplayGenericOutputText(const char* text) override
    {
        ::Print(LogLevel::Info, "%s", text);
    }
    void DisplayDebugText(const char* text) override { ::Print(LogLevel::Info, "%s", text); }
};

// The formats the series and the written files may have. The library's own
// registration of its readers needs its build system, so they are named here.
void RegisterFormats()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       itk::OutputWindow::SetInstance(LogOutputWindow::New());
                       itk::Object::GlobalWarningDisplayOn();
                       itk::GDCMImageIOFactory::RegisterOneFactory();
                       itk::TIFFImageIOFactory::RegisterOneFactory();
                       itk::NiftiImageIOFactory::RegisterOneFactory();
                       itk::MetaImageIOFactory::RegisterOneFactory();
                       itk::NrrdImageIOFactory::RegisterOneFactory();
                       itk::PNGImageIOFactory::RegisterOneFactory();
                       itk::JPEGImageIOFactory::RegisterOneFactory();
                       itk::BMPImageIOFactory::RegisterOneFactory();
                   });
}

std::string What(const std::exception& e)
{
    if (const auto* itkError = dynamic_cast<const itk::ExceptionObject*>(&e))
    {
        return itkError->GetDescription();
    }
    return e.what();
}

Ve::Result<VolumeInfo> Inspect(const std::string& file, itk::ImageIOBase::Pointer& io)
{
    std::error_code error;
    if (file.empty() || file.find('\0') != std::string::npos)
    {
        return Ve::Result<VolumeInfo>::Error("an empty or malformed file name");
    }
    if (!std::filesystem::is_regular_file(file, error))
    {
        return Ve::Result<VolumeInfo>::Error(file + " is not a file");
    }
    io = itk::ImageIOFactory::CreateImageIO(file.c_str(), itk::IOFileModeEnum::ReadMode);
    if (!io)
    {
        return Ve::Result<VolumeInfo>::Error(file + " is not an image any reader knows");
    }
    try
    {
        io->SetFileName(file);
        io->ReadImageInformation();
    }
    catch (const std::exception& e)
    {
        return Ve::Result<VolumeInfo>::Error(file + " cannot be read: " + What(e));
    }
    VolumeInfo info;
    for (unsigned d = 0; d < 3; ++d)
    {
        info.size[d] = d < io->GetNumberOfDimensions() ? io->GetDimensions(d) : 1;
    }
    info.sampleType = itk::ImageIOBase::GetComponentTypeAsString(io->GetComponentType());
    if (io->GetNumberOfComponents() != 1)
    {
        info.sampleType += " x " + std::to_string(io->GetNumberOfComponents());
    }
    return info;
}

std::string SizeText(const VolumeInfo& info)
{
    return std::to_string(info.size[0]) + " x " + std::to_string(info.size[1]) + " x " +
           std::to_string(info.size[2]) + " " + info.sampleType;
}

template <class Writer> Ve::Status Write(Writer& writer, const std::filesystem::path& path)
{
    try
    {
        writer.SetFileName(path.string());
        writer.Update();
        return Ve::Status::Ok();
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error("cannot write " + path.string() + ": " + What(e));
    }
}
} // namespace

Ve::Result<Volume> ReadSeries(const std::vector<std::string>& files)
{
    RegisterFormats();
    if (files.empty())
    {
        return Ve::Result<Volume>::Error("the series has no file");
    }
    itk::ImageIOBase::Pointer io;
    VolumeInfo first;
    for (size_t i = 0; i < files.size(); ++i)
    {
        itk::ImageIOBase::Pointer fileIO;
        Ve::Result<VolumeInfo> info = Inspect(files[i], fileIO);
        if (!info)
        {
            return info.GetStatus();
        }
        if (i == 0)
        {
            first = *info;
            io = fileIO;
            continue;
        }
        if (info->size[2] != 1 || first.size[2] != 1)
        {
            return Ve::Result<Volume>::Error("each file of a series of several must hold one "
                                             "slice, but " +
                                             files[info->size[2] != 1 ? i : 0] + " holds several");
        }
        if (info->size != first.size || info->sampleType != first.sampleType)
        {
            return Ve::Result<Volume>::Error(
                "the files of a series must agree in size and sample type, but " + files[i] +
                " is " + SizeText(*info) + " and " + files[0] + " is " + SizeText(first));
        }
    }
    if (auto* dicom = dynamic_cast<itk::GDCMImageIO*>(io.GetPointer()))
    {
        dicom->LoadPrivateTagsOn();
    }
    try
    {
        auto reader = itk::ImageSeriesReader<FloatImage>::New();
        reader->SetImageIO(io);
        reader->SetFileNames(files);
        reader->Update();
        FloatImage::Pointer image = reader->GetOutput();
        image->DisconnectPipeline();
        return Volume(std::make_shared<const SeriesVolume>(image));
    }
    catch (const std::exception& e)
    {
        return Ve::Result<Volume>::Error("the series starting with " + files[0] +
                                         " cannot be read: " + What(e));
    }
}

VolumeInfo DescribeVolume(const SeriesVolume& volume)
{
    VolumeInfo info;
    const auto size = volume.image->GetLargestPossibleRegion().GetSize();
    info.size = {size[0], size[1], size[2]};
    info.sampleType = "float";
    return info;
}

Ve::Result<VolumeInfo> DescribeFile(const std::string& file)
{
    RegisterFormats();
    itk::ImageIOBase::Pointer io;
    return Inspect(file, io);
}

Ve::Status WriteFloatVolume(const SeriesVolume& volume, const std::filesystem::path& path)
{
    RegisterFormats();
    auto writer = itk::ImageFileWriter<FloatImage>::New();
    writer->SetInput(volume.image);
    return Write(*writer, path);
}

Ve::Result<Volume> ReadVolume(const std::filesystem::path& path)
{
    RegisterFormats();
    try
    {
        auto reader = itk::ImageFileReader<FloatImage>::New();
        reader->SetFileName(path.string());
        reader->Update();
        FloatImage::Pointer image = reader->GetOutput();
        image->DisconnectPipeline();
        return Volume(std::make_shared<const SeriesVolume>(image));
    }
    catch (const std::exception& e)
    {
        return Ve::Result<Volume>::Error("cannot read " + path.string() + ": " + What(e));
    }
}

std::string CheckWritable(const std::filesystem::path& target)
{
    RegisterFormats();
    const std::string name = target.string();
    if (name.empty() || name.find('\0') != std::string::npos)
    {
        return "an empty or malformed target path";
    }
    std::error_code error;
    if (std::filesystem::is_directory(target, error))
    {
        return name + " is a folder";
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, error))
    {
        return "the folder of " + name + " does not exist";
    }
    itk::ImageIOBase::Pointer io =
        itk::ImageIOFactory::CreateImageIO(name.c_str(), itk::IOFileModeEnum::WriteMode);
    if (!io)
    {
        return "no image writer knows the extension of " + name;
    }
    // These write planes only (the others write volumes, TIFF as pages).
    const std::string kind = io->GetNameOfClass();
    if (kind == "PNGImageIO" || kind == "JPEGImageIO" || kind == "BMPImageIO")
    {
        return "the format of " + name + " cannot hold a volume";
    }
    return {};
}

Ve::Status WriteUInt16Volume(const SeriesVolume& volume, const std::filesystem::path& target)
{
    RegisterFormats();
    // The rescale computes in floating point whatever the series held, so 8-bit and
    // signed samples reach the whole 16-bit range without wrapping.
    auto rescale = itk::RescaleIntensityImageFilter<FloatImage, UInt16Image>::New();
    rescale->SetInput(volume.image);
    rescale->SetOutputMinimum(0);
    rescale->SetOutputMaximum(65535);
    auto writer = itk::ImageFileWriter<UInt16Image>::New();
    writer->SetInput(rescale->GetOutput());

    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Beside the target under a name that ends like it, so that the same writer runs.
    std::filesystem::path partial = Platform::TempPathBeside(target);
    partial += "." + target.filename().string();
    Ve::Status written = Write(*writer, partial);
    std::error_code error;
    if (written)
    {
        std::filesystem::rename(partial, target, error);
        if (error)
        {
            written = Ve::Status::Error("cannot put " + target.string() +
                                        " in place: " + error.message());
        }
    }
    if (!written)
    {
        std::filesystem::remove(partial, error);
        return Ve::Status::Error(written.Reason().empty() ? "cannot write " + target.string()
                                                          : written.Reason());
    }
    return Ve::Status::Ok();
}
} // namespace RegistrationDetail
