#include "foundation/voxels/readers/factories/ReaderFactories.h"

#include "foundation/voxels/readers/bmp/BMPReader.h"
#include "foundation/voxels/readers/czi/CZIReader.h"
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "foundation/voxels/readers/jpeg/JPEGReader.h"
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "foundation/voxels/readers/zarr/ZarrReader.h"

#include <memory>

DataProvider OpenPNGs(std::vector<std::string> files)
{
    auto reader = std::make_shared<PNGReader>();
    reader->OpenFiles(files);
    return DataProvider(reader);
}

DataProvider OpenJPEGs(std::vector<std::string> files)
{
    auto reader = std::make_shared<JPEGReader>();
    reader->OpenFiles(files);
    return DataProvider(reader);
}

DataProvider OpenBMPs(std::vector<std::string> files)
{
    auto reader = std::make_shared<BMPReader>();
    reader->OpenFiles(files);
    return DataProvider(reader);
}

DataProvider OpenTIFFs(std::vector<std::string> files, bool stackPerFile)
{
    auto reader = std::make_shared<TIFFReader>();
    reader->OpenFiles(files, stackPerFile);
    return DataProvider(reader);
}

DataProvider OpenTIFF(std::string path)
{
    auto reader = std::make_shared<TIFFReader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}

DataProvider OpenHDF5(std::string path)
{
    auto reader = std::make_shared<HDF5Reader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}

DataProvider OpenCZI(std::string path)
{
    auto reader = std::make_shared<CZIReader>();
    // A file that does not open shows in what the reader reports, as for the others.
    reader->OpenFile(path);
    return DataProvider(reader);
}

DataProvider OpenZarr(std::string path)
{
    auto reader = std::make_shared<ZarrReader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}

DataProvider OpenNd2(std::string path)
{
    auto reader = std::make_shared<Nd2Reader>();
    reader->OpenFile(path);
    return DataProvider(reader);
}
