#include "foundation/voxels/readers/hdf5/detail/HDF5Layout.h"

#include "foundation/voxels/readers/hdf5/detail/HDF5Handle.h"
#include "logging/Print.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <unordered_set>

namespace HDF5Detail
{
namespace
{
constexpr int kMaxIndexDigits = 9;
// Objects visited in search of a plain file's volume before giving up.
constexpr size_t kMaxVisitedObjects = 100000;

std::string LowerAscii(std::string s)
{
    for (char& c : s)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

// How many of prefix + "0", prefix + "1", ... are among the names, counting from 0
// up to the first one missing.
int CountIndexed(const std::vector<std::string>& names, const std::string& prefix)
{
    std::set<long> indices;
    for (const std::string& n : names)
    {
        if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0)
        {
            continue;
        }
        const std::string digits = n.substr(prefix.size());
        if (digits.size() > size_t(kMaxIndexDigits) ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        {
            continue;
        }
        indices.insert(std::stol(digits));
    }
    int count = 0;
    while (indices.count(count) != 0)
    {
        ++count;
    }
    return count;
}

std::vector<std::string> ListGroup(hid_t file, const std::string& path)
{
    Id group(H5Gopen2(file, path.c_str(), H5P_DEFAULT));
    if (!group.Valid())
    {
        H5Eclear2(H5E_DEFAULT);
        return {};
    }
    return ListLinks(group.Get());
}

// What a dataset's elements are, in words ("64-bit signed integers").
std::string DescribeType(hid_t type)
{
    const size_t bits = H5Tget_size(type) * 8;
    switch (H5Tget_class(type))
    {
    case H5T_INTEGER:
        return std::to_string(bits) + "-bit " +
               (H5Tget_sign(type) == H5T_SGN_2 ? "signed" : "unsigned") + " integers";
    case H5T_FLOAT:
        return std::to_string(bits) + "-bit floats";
    case H5T_STRING:
        return "strings";
    case H5T_COMPOUND:
        return "compound records";
    case H5T_ENUM:
        return "enumerated values";
    case H5T_ARRAY:
        return "arrays";
    default:
        return "elements of a type without a voxel equivalent";
    }
}

// The dims of a dataset, outermost first; false when it does not open.
bool DatasetDims(hid_t file, const std::string& path, std::vector<hsize_t>& dims, Element* element)
{
    Id dataset(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    Id space(dataset.Valid() ? H5Dget_space(dataset.Get()) : -1);
    if (!space.Valid())
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    const int rank = H5Sget_simple_extent_ndims(space.Get());
    if (rank < 0 || rank > 32)
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    dims.assign(size_t(rank), 0);
    std::vector<hsize_t> largest(size_t(rank), 0);
    H5Sget_simple_extent_dims(space.Get(), dims.data(), largest.data());
    // No writer makes a dataset larger than its own largest extent (the library refuses
    // to): a damaged dataspace that claims to, often with a huge extent over a small file.
    for (int a = 0; a < rank; ++a)
    {
        if (dims[size_t(a)] > largest[size_t(a)])
        {
            return false;
        }
    }
    if (element)
    {
        Id type(H5Dget_type(dataset.Get()));
        if (!type.Valid() || !ElementOfType(type.Get(), *element))
        {
            const std::string held = type.Valid() ? DescribeType(type.Get()) : "of no type";
            H5Eclear2(H5E_DEFAULT);
            throw std::runtime_error("the dataset " + path + " holds " + held +
                                     ", a type that cannot be read (supported: 8, 16 and 32-bit "
                                     "integers, 16, 32 and 64-bit floats)");
        }
    }
    return true;
}

// An image size attribute of Imaris files: a positive whole number.
bool ReadSize(hid_t object, const char* name, int64_t& size)
{
    double v = 0.0;
    if (!ReadAttributeNumber(object, name, v) || v != std::floor(v) || v < 1.0 || v > 9.0e15)
    {
        return false;
    }
    size = int64_t(v);
    return true;
}

std::string NormalizeUnit(const std::string& unit, double& factor)
{
    factor = 1.0;
    const std::string u = LowerAscii(unit);
    if (u == "um" || u == "micron" || u == "microns" || u == "micrometer" || u == "micrometre" ||
        u == "\xC2\xB5m" || u == "\xCE\xBCm" || u == "\xB5m")
    {
        return "\xCE\xBCm";
    }
    if (u == "nm" || u == "nanometer" || u == "nanometre")
    {
        return "nm";
    }
    if (u == "mm" || u == "millimeter" || u == "millimetre")
    {
        return "mm";
    }
    if (u == "m" || u == "meter" || u == "metre")
    {
        return "m";
    }
    return unit;
}

void ReadImarisVoxelSize(hid_t file, const glm::ivec3& size, Layout& layout)
{
    Id image(H5Gopen2(file, "/DataSetInfo/Image", H5P_DEFAULT));
    if (!image.Valid())
    {
        H5Eclear2(H5E_DEFAULT);
        return;
    }
    glm::vec3 voxel;
    for (int axis = 0; axis < 3; ++axis)
    {
        double lo = 0.0, hi = 0.0;
        const std::string minName = "ExtMin" + std::to_string(axis);
        const std::string maxName = "ExtMax" + std::to_string(axis);
        if (!ReadAttributeNumber(image.Get(), minName.c_str(), lo) ||
            !ReadAttributeNumber(image.Get(), maxName.c_str(), hi))
        {
            return;
        }
        const double v = std::fabs(hi - lo) / double(size[axis]);
        if (!(v > 0.0) || !std::isfinite(v) || v > 3.0e38)
        {
            return;
        }
        voxel[axis] = float(v);
    }
    layout.voxelSize = voxel;
    std::string unit;
    if (ReadAttributeText(image.Get(), "Unit", unit) && !unit.empty())
    {
        double factor = 1.0;
        layout.voxelUnit = NormalizeUnit(unit, factor);
    }
    else
    {
        // Extents without a unit are in the format's default, micrometres.
        layout.voxelUnit = "\xCE\xBCm";
    }
}

// The image size of one level, from its channel group's attributes (or, at level
// 0, the data set information), clipped to what its dataset holds.
bool ReadImarisLevelSize(hid_t file, int level, glm::ivec3& size)
{
    std::vector<hsize_t> dims;
    if (!DatasetDims(file, ImarisDataPath(level, 0, 0), dims, nullptr) || dims.size() != 3)
    {
        return false;
    }
    int64_t sx = 0, sy = 0, sz = 0;
    Id channel(H5Gopen2(file, ImarisChannelPath(level, 0, 0).c_str(), H5P_DEFAULT));
    bool haveSize = channel.Valid() && ReadSize(channel.Get(), "ImageSizeX", sx) &&
                    ReadSize(channel.Get(), "ImageSizeY", sy) &&
                    ReadSize(channel.Get(), "ImageSizeZ", sz);
    H5Eclear2(H5E_DEFAULT);
    if (!haveSize && level == 0)
    {
        Id image(H5Gopen2(file, "/DataSetInfo/Image", H5P_DEFAULT));
        haveSize = image.Valid() && ReadSize(image.Get(), "X", sx) &&
                   ReadSize(image.Get(), "Y", sy) && ReadSize(image.Get(), "Z", sz);
        H5Eclear2(H5E_DEFAULT);
    }
    if (!haveSize)
    {
        sx = int64_t(std::min<hsize_t>(dims[2], hsize_t(INT64_MAX)));
        sy = int64_t(std::min<hsize_t>(dims[1], hsize_t(INT64_MAX)));
        sz = int64_t(std::min<hsize_t>(dims[0], hsize_t(INT64_MAX)));
    }
    else if (hsize_t(sx) > dims[2] || hsize_t(sy) > dims[1] || hsize_t(sz) > dims[0])
    {
        VE_LOG_WARNING(
            "HDF5 resolution level %d claims %lld x %lld x %lld voxels but holds %llu x %llu "
            "x %llu: only what it holds is read.",
            level, (long long)sx, (long long)sy, (long long)sz, (unsigned long long)dims[2],
            (unsigned long long)dims[1], (unsigned long long)dims[0]);
        sx = std::min<int64_t>(sx, int64_t(std::min<hsize_t>(dims[2], hsize_t(INT64_MAX))));
        sy = std::min<int64_t>(sy, int64_t(std::min<hsize_t>(dims[1], hsize_t(INT64_MAX))));
        sz = std::min<int64_t>(sz, int64_t(std::min<hsize_t>(dims[0], hsize_t(INT64_MAX))));
    }
    if (sx < 1 || sy < 1 || sz < 1 || sx > INT_MAX || sy > INT_MAX || sz > INT_MAX)
    {
        return false;
    }
    size = glm::ivec3(int(sx), int(sy), int(sz));
    return true;
}

Layout ReadImarisLayout(hid_t file)
{
    Layout layout;
    layout.imaris = true;
    const int levels = CountIndexed(ListGroup(file, "/DataSet"), "ResolutionLevel ");
    layout.frames = CountIndexed(ListGroup(file, "/DataSet/ResolutionLevel 0"), "TimePoint ");
    if (layout.frames == 0)
    {
        throw std::runtime_error("the file has no \"TimePoint 0\" in \"ResolutionLevel 0\"");
    }
    layout.channels =
        CountIndexed(ListGroup(file, "/DataSet/ResolutionLevel 0/TimePoint 0"), "Channel ");
    if (layout.channels == 0)
    {
        throw std::runtime_error("the file has no \"Channel 0\" in \"TimePoint 0\"");
    }

    std::vector<hsize_t> dims;
    if (!DatasetDims(file, ImarisDataPath(0, 0, 0), dims, &layout.element))
    {
        throw std::runtime_error("\"" + ImarisDataPath(0, 0, 0) + "\" is not a readable dataset");
    }
    if (dims.size() != 3)
    {
        throw std::runtime_error("\"" + ImarisDataPath(0, 0, 0) + "\" is not three-dimensional");
    }

    for (int level = 0; level < levels; ++level)
    {
        glm::ivec3 size;
        if (!ReadImarisLevelSize(file, level, size))
        {
            if (level == 0)
            {
                throw std::runtime_error("the image size of resolution level 0 is not usable");
            }
            VE_LOG_WARNING(
                "HDF5 resolution level %d is not usable: levels from it on are left out.", level);
            break;
        }
        layout.levelSizes.push_back(size);
    }

    for (int c = 0; c < layout.channels; ++c)
    {
        std::string name;
        Id info(H5Gopen2(file, ("/DataSetInfo/Channel " + std::to_string(c)).c_str(), H5P_DEFAULT));
        if (!info.Valid() || !ReadAttributeText(info.Get(), "Name", name) || name.empty())
        {
            name = "Channel " + std::to_string(c + 1);
        }
        H5Eclear2(H5E_DEFAULT);
        layout.channelNames.push_back(name);
    }
    ReadImarisVoxelSize(file, layout.levelSizes.front(), layout);
    return layout;
}

struct VisitState
{
    hid_t file = -1;
    size_t visited = 0;
    // The groups visited, by address.
    std::unordered_set<haddr_t> groups;
    std::string found;
    // Why the first dataset of a fitting shape but another element type was passed over.
    std::string refused;
};

herr_t VisitObject(hid_t /*object*/, const char* name, const H5O_info_t* info, void* data)
{
    auto* state = static_cast<VisitState*>(data);
    if (++state->visited > kMaxVisitedObjects)
    {
        return 1;
    }
    // A group reached again although no second link counts it is a cycle of a damaged
    // file: the library descends it without end, each level's path longer than the last.
    if (info->type == H5O_TYPE_GROUP && !state->groups.insert(info->addr).second && info->rc <= 1)
    {
        return 1;
    }
    if (info->type != H5O_TYPE_DATASET)
    {
        return 0;
    }
    const std::string path = std::string("/") + name;
    std::vector<hsize_t> dims;
    Element element;
    try
    {
        if (!DatasetDims(state->file, path, dims, &element))
        {
            return 0;
        }
    }
    catch (const std::runtime_error& e)
    {
        // Not of a voxel type: look on, and tell why if nothing else is found.
        if (state->refused.empty() && DatasetDims(state->file, path, dims, nullptr) &&
            dims.size() >= 2 && dims.size() <= 5)
        {
            state->refused = e.what();
        }
        return 0;
    }
    if (dims.size() < 2 || dims.size() > 5)
    {
        return 0;
    }
    for (hsize_t d : dims)
    {
        if (d == 0)
        {
            return 0;
        }
    }
    state->found = path;
    return 1;
}

// MINC2 keeps each axis's voxel step (negative along a flipped axis) and its unit on the
// dimension variables the image's "dimorder" names, slowest axis first.
void ReadMincVoxelSize(hid_t file, const std::string& datasetPath, int rank, Layout& layout)
{
    if (rank < 2 || !LinkExists(file, "/minc-2.0/dimensions"))
    {
        return;
    }
    std::string order = "zspace,yspace,xspace";
    {
        Id image(H5Oopen(file, datasetPath.c_str(), H5P_DEFAULT));
        std::string written;
        if (image.Valid() && ReadAttributeText(image.Get(), "dimorder", written) &&
            !written.empty())
        {
            order = written;
        }
        H5Eclear2(H5E_DEFAULT);
    }
    std::vector<std::string> names;
    for (size_t start = 0; start <= order.size();)
    {
        const size_t comma = std::min(order.find(',', start), order.size());
        names.push_back(order.substr(start, comma - start));
        start = comma + 1;
    }
    if (int(names.size()) != rank)
    {
        return;
    }
    glm::vec3 voxel = layout.voxelSize;
    std::string unit;
    // The last name is x, the one before y, the one before that z.
    for (int axis = 0; axis < 3 && axis < rank; ++axis)
    {
        const std::string& name = names[size_t(rank - 1 - axis)];
        Id dimension(H5Oopen(file, ("/minc-2.0/dimensions/" + name).c_str(), H5P_DEFAULT));
        double step = 0.0;
        if (!dimension.Valid() || !ReadAttributeNumber(dimension.Get(), "step", step) ||
            step == 0.0 || std::fabs(step) > 3.0e38)
        {
            H5Eclear2(H5E_DEFAULT);
            return;
        }
        voxel[axis] = float(std::fabs(step));
        std::string own;
        if (ReadAttributeText(dimension.Get(), "units", own) && unit.empty())
        {
            unit = own;
        }
        H5Eclear2(H5E_DEFAULT);
    }
    layout.voxelSize = voxel;
    double factor = 1.0;
    // MINC's spatial unit is the millimetre unless a dimension says otherwise.
    layout.voxelUnit = unit.empty() ? "mm" : NormalizeUnit(unit, factor);
    layout.voxelSize *= float(factor);
}

Layout ReadPlainLayout(hid_t file)
{
    VisitState state;
    state.file = file;
    if (H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_INC, VisitObject, &state, H5O_INFO_BASIC) < 0)
    {
        H5Eclear2(H5E_DEFAULT);
    }
    if (state.found.empty())
    {
        throw std::runtime_error("the file holds neither the Imaris layout nor a dataset of two "
                                 "to five dimensions of a voxel type" +
                                 (state.refused.empty() ? std::string() : ": " + state.refused));
    }

    Layout layout;
    layout.datasetPath = state.found;
    std::vector<hsize_t> dims;
    DatasetDims(file, layout.datasetPath, dims, &layout.element);
    layout.rank = int(dims.size());
    // Leading axes beyond z, y and x: (c) for rank 4, (t, c) for rank 5.
    if (layout.rank == 4)
    {
        layout.channelAxis = 0;
    }
    else if (layout.rank == 5)
    {
        layout.timeAxis = 0;
        layout.channelAxis = 1;
    }
    const size_t r = dims.size();
    const hsize_t x = dims[r - 1];
    const hsize_t y = dims[r - 2];
    const hsize_t z = r >= 3 ? dims[r - 3] : 1;
    const hsize_t t = layout.timeAxis >= 0 ? dims[size_t(layout.timeAxis)] : 1;
    const hsize_t c = layout.channelAxis >= 0 ? dims[size_t(layout.channelAxis)] : 1;
    if (x > INT_MAX || y > INT_MAX || z > INT_MAX || t > INT_MAX || c > INT_MAX)
    {
        throw std::runtime_error("the dataset " + layout.datasetPath +
                                 " is larger than a volume can be");
    }
    layout.levelSizes.push_back(glm::ivec3(int(x), int(y), int(z)));
    layout.frames = int(t);
    layout.channels = int(c);
    ReadMincVoxelSize(file, layout.datasetPath, layout.rank, layout);
    return layout;
}
} // namespace

bool ElementOfType(hid_t type, Element& element)
{
    const H5T_class_t typeClass = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    if (typeClass == H5T_INTEGER)
    {
        const bool isSigned = H5Tget_sign(type) == H5T_SGN_2;
        switch (size)
        {
        case 1:
            element = isSigned ? Element::I8 : Element::U8;
            return true;
        case 2:
            element = isSigned ? Element::I16 : Element::U16;
            return true;
        case 4:
            element = isSigned ? Element::I32 : Element::U32;
            return true;
        default:
            return false;
        }
    }
    if (typeClass == H5T_FLOAT)
    {
        if (size == 4)
        {
            element = Element::F32;
            return true;
        }
        if (size == 8)
        {
            element = Element::F64;
            return true;
        }
        size_t spos = 0, epos = 0, esize = 0, mpos = 0, msize = 0;
        if (size == 2 && H5Tget_fields(type, &spos, &epos, &esize, &mpos, &msize) >= 0 &&
            spos == 15 && epos == 10 && esize == 5 && mpos == 0 && msize == 10)
        {
            element = Element::F16;
            return true;
        }
    }
    H5Eclear2(H5E_DEFAULT);
    return false;
}

hid_t MemoryTypeOfElement(Element element)
{
    switch (element)
    {
    case Element::Bool:
    case Element::U8:
        return H5Tcopy(H5T_NATIVE_UINT8);
    case Element::I8:
        return H5Tcopy(H5T_NATIVE_INT8);
    case Element::U16:
        return H5Tcopy(H5T_NATIVE_UINT16);
    case Element::I16:
        return H5Tcopy(H5T_NATIVE_INT16);
    case Element::U32:
        return H5Tcopy(H5T_NATIVE_UINT32);
    case Element::I32:
        return H5Tcopy(H5T_NATIVE_INT32);
    case Element::F16:
    {
        // IEEE half precision, little-endian: the library has no predefined type.
        const hid_t half = H5Tcopy(H5T_IEEE_F32LE);
        H5Tset_fields(half, 15, 10, 5, 0, 10);
        H5Tset_size(half, 2);
        H5Tset_ebias(half, 15);
        return half;
    }
    case Element::F32:
    case Element::F64:
        return H5Tcopy(H5T_NATIVE_FLOAT);
    }
    return H5Tcopy(H5T_NATIVE_UINT8);
}

Layout ReadLayout(hid_t file)
{
    if (LinkExists(file, "/DataSet/ResolutionLevel 0"))
    {
        return ReadImarisLayout(file);
    }
    return ReadPlainLayout(file);
}

glm::ivec3 ChunkOfDataset(hid_t dataset)
{
    Id plist(H5Dget_create_plist(dataset));
    hsize_t dims[3] = {0, 0, 0};
    const bool chunked = plist.Valid() && H5Pget_layout(plist.Get()) == H5D_CHUNKED &&
                         H5Pget_chunk(plist.Get(), 3, dims) == 3;
    H5Eclear2(H5E_DEFAULT);
    if (!chunked || dims[0] > hsize_t(INT_MAX) || dims[1] > hsize_t(INT_MAX) ||
        dims[2] > hsize_t(INT_MAX))
    {
        return glm::ivec3(0);
    }
    return glm::ivec3(int(dims[2]), int(dims[1]), int(dims[0]));
}

Ve::Status CheckDatasets(hid_t file, const Layout& layout, const std::vector<int>& channels)
{
    for (size_t level = 0; level < layout.levelSizes.size(); ++level)
    {
        const glm::ivec3 size = layout.levelSizes[level];
        for (int frame = 0; frame < layout.frames; ++frame)
        {
            for (const int channel : channels)
            {
                const std::string path = ImarisDataPath(int(level), frame, channel);
                std::vector<hsize_t> dims;
                Element element = layout.element;
                try
                {
                    if (!DatasetDims(file, path, dims, &element))
                    {
                        return Ve::Status::Error("\"" + path + "\" is missing or unreadable");
                    }
                }
                catch (const std::runtime_error& e)
                {
                    return Ve::Status::Error(e.what());
                }
                if (dims.size() != 3)
                {
                    return Ve::Status::Error("\"" + path + "\" is not three-dimensional");
                }
                if (element != layout.element)
                {
                    return Ve::Status::Error("\"" + path +
                                             "\" holds another voxel type than the first channel");
                }
                if (dims[2] < hsize_t(size.x) || dims[1] < hsize_t(size.y) ||
                    dims[0] < hsize_t(size.z))
                {
                    char text[160];
                    std::snprintf(text, sizeof(text),
                                  " holds %llu x %llu x %llu voxels, less than its level's "
                                  "image of %d x %d x %d",
                                  (unsigned long long)dims[2], (unsigned long long)dims[1],
                                  (unsigned long long)dims[0], size.x, size.y, size.z);
                    return Ve::Status::Error("\"" + path + "\"" + text);
                }
            }
        }
    }
    return Ve::Status::Ok();
}

std::string ImarisChannelPath(int level, int frame, int channel)
{
    char path[128];
    std::snprintf(path, sizeof(path), "/DataSet/ResolutionLevel %d/TimePoint %d/Channel %d", level,
                  frame, channel);
    return path;
}

std::string ImarisDataPath(int level, int frame, int channel)
{
    return ImarisChannelPath(level, frame, channel) + "/Data";
}
} // namespace HDF5Detail
