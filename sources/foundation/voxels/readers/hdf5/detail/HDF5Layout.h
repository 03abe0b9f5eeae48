#pragma once
#include "common/Result.h"
#include "foundation/voxels/readers/common/SampleElement.h"

#include <hdf5.h>

#include <array>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// What the HDF5 reader learns about a file when it opens it.
namespace HDF5Detail
{
// The element type stored in the file, before it becomes a voxel type (HDF5 files
// give no booleans).
using Element = ReaderCommon::SampleElement;
using ReaderCommon::DataTypeOfElement;
using ReaderCommon::DeliveredBytes;

struct Layout
{
    // Imaris layout: /DataSet/ResolutionLevel l/TimePoint t/Channel c/Data, each a
    // (z, y, x) dataset that may be larger than the image (padded to its chunks).
    // Otherwise one dataset of the file is the volume.
    bool imaris = false;

    // Plain files: the dataset read, its rank and which of its axes are time and
    // channel (-1: none). Its last three axes are z, y and x (the last two for rank 2).
    std::string datasetPath;
    int rank = 0;
    int timeAxis = -1;
    int channelAxis = -1;

    // Image size (x, y, z) of every resolution level, level 0 first.
    std::vector<glm::ivec3> levelSizes;
    int frames = 0;
    int channels = 0;
    Element element = Element::U8;
    // Names the file gives its channels; those beyond are "Channel n".
    std::vector<std::string> channelNames;
    // (1, 1, 1) and "" when the file does not say.
    glm::vec3 voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
    std::string voxelUnit;
};

// The element type of a dataset's type, or false for types we cannot deliver
// (64-bit integers, compounds, strings, unusual float layouts).
bool ElementOfType(hid_t type, Element& element);

// The in-memory type a dataset is read into, owned by the caller (close it).
hid_t MemoryTypeOfElement(Element element);

// Describes the file; throws std::runtime_error with the reason when it holds no
// volume we can read.
Layout ReadLayout(hid_t file);

// The chunk (x, y, z) of a three-dimensional dataset; (0, 0, 0) when it is not
// chunked.
glm::ivec3 ChunkOfDataset(hid_t dataset);

// Imaris layout: each of the channels of every level and frame has a readable
// three-dimensional dataset of the layout's element type that holds the level's
// image size; the first that does not is the reason.
Ve::Status CheckDatasets(hid_t file, const Layout& layout, const std::vector<int>& channels);

// Path of the dataset of one level, frame and channel of an Imaris-layout file.
std::string ImarisDataPath(int level, int frame, int channel);
// Path of the group holding that dataset (and its histogram and attributes).
std::string ImarisChannelPath(int level, int frame, int channel);
} // namespace HDF5Detail
