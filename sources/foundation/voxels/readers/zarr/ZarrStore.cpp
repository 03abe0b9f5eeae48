#include "foundation/voxels/readers/zarr/detail/ZarrStore.h"

#include "foundation/voxels/readers/zarr/detail/ZarrJson.h"
#include "logging/Print.h"

#include <cmath>
#include <json/json.h>
#include <stdexcept>
#include <system_error>

namespace ZarrDetail
{
namespace
{
namespace fs = std::filesystem;

constexpr Json::ArrayIndex kMaxLevels = 64;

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

std::string NormalizeUnit(const std::string& unit)
{
    const std::string u = LowerAscii(unit);
    if (u == "micrometer" || u == "micrometre" || u == "micron" || u == "um" || u == "\xC2\xB5m" ||
        u == "\xCE\xBCm")
    {
        return "\xCE\xBCm";
    }
    if (u == "nanometer" || u == "nanometre" || u == "nm")
    {
        return "nm";
    }
    if (u == "millimeter" || u == "millimetre" || u == "mm")
    {
        return "mm";
    }
    if (u == "centimeter" || u == "centimetre" || u == "cm")
    {
        return "cm";
    }
    if (u == "meter" || u == "metre" || u == "m")
    {
        return "m";
    }
    return unit;
}

// A dataset path of a multiscale must stay inside the store: relative, with no
// step up, so that a store cannot make the reader open files elsewhere.
bool IsInsideStore(const std::string& path)
{
    if (path.empty() || path.size() > 1024)
    {
        return false;
    }
    const fs::path p(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
    {
        return false;
    }
    for (const fs::path& part : p)
    {
        if (part == "..")
        {
            return false;
        }
    }
    return true;
}

// The role of an axis by its name: 't', 'c', 'z', 'y', 'x', or 0.
char RoleOfName(const std::string& name)
{
    const std::string n = LowerAscii(name);
    if (n == "t" || n == "time")
    {
        return 't';
    }
    if (n == "c" || n == "channel" || n == "channels")
    {
        return 'c';
    }
    if (n == "z" || n == "y" || n == "x")
    {
        return n[0];
    }
    return 0;
}

bool AxesFromNames(const std::vector<std::string>& names, Axes& axes)
{
    Axes found;
    for (size_t a = 0; a < names.size(); ++a)
    {
        int* slot = nullptr;
        switch (RoleOfName(names[a]))
        {
        case 't':
            slot = &found.t;
            break;
        case 'c':
            slot = &found.c;
            break;
        case 'z':
            slot = &found.z;
            break;
        case 'y':
            slot = &found.y;
            break;
        case 'x':
            slot = &found.x;
            break;
        default:
            return false;
        }
        if (*slot >= 0)
        {
            return false; // named twice
        }
        *slot = int(a);
    }
    if (found.x < 0 || found.y < 0)
    {
        return false;
    }
    axes = found;
    return true;
}

Axes AxesFromRank(size_t rank)
{
    Axes axes;
    const int r = int(rank);
    axes.x = r - 1;
    axes.y = r - 2;
    if (r >= 3)
    {
        axes.z = r - 3;
    }
    if (r >= 4)
    {
        axes.c = r - 4;
    }
    if (r >= 5)
    {
        axes.t = r - 5;
    }
    return axes;
}

// The "scale" of a list of coordinate transformations, or empty.
std::vector<double> ScaleOf(const Json::Value& transformations)
{
    std::vector<double> scale;
    if (!transformations.isArray())
    {
        return scale;
    }
    for (const Json::Value& t : transformations)
    {
        if (t.isObject() && t["type"].isString() && t["type"].asString() == "scale" &&
            t["scale"].isArray())
        {
            for (const Json::Value& v : t["scale"])
            {
                scale.push_back(v.isNumeric() ? v.asDouble() : 0.0);
            }
            break;
        }
    }
    return scale;
}

int64_t Extent(const ArrayMeta& meta, int axis)
{
    return axis >= 0 ? meta.shape[size_t(axis)] : 1;
}

glm::ivec3 SizeOf(const ArrayMeta& meta, const Axes& axes)
{
    return glm::ivec3(int(Extent(meta, axes.x)), int(Extent(meta, axes.y)),
                      int(Extent(meta, axes.z)));
}

// Levels after the first must look like it, or they are left out from there on.
bool MatchesFirstLevel(const ArrayMeta& level, const ArrayMeta& first, const Axes& axes)
{
    if (level.shape.size() != first.shape.size() || level.element != first.element ||
        Extent(level, axes.t) != Extent(first, axes.t) ||
        Extent(level, axes.c) != Extent(first, axes.c))
    {
        return false;
    }
    const glm::ivec3 size = SizeOf(level, axes);
    return size.x > 0 && size.y > 0 && size.z > 0;
}

// The walk itself: metadata nests (groups, multiscales, arrays), so each step throws
// its reason and OpenStore turns it into the result.
Store ParseStore(const std::string& pathText)
{
    const fs::path path(pathText);
    std::error_code ec;
    fs::path folder;
    const std::string name = path.filename().string();
    if (fs::is_regular_file(path, ec) &&
        (name == ".zattrs" || name == ".zarray" || name == ".zgroup"))
    {
        folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    }
    else if (fs::is_directory(path, ec))
    {
        folder = path;
    }
    else
    {
        throw std::runtime_error("it is neither a Zarr store folder nor the .zattrs or .zarray "
                                 "file of one");
    }

    Json::Value attributes(Json::objectValue); // so that looking keys up is safe
    bool haveAttributes = false;
    std::string attributesError; // told only when the store holds nothing else
    if (fs::exists(folder / ".zattrs", ec))
    {
        Ve::Result<Json::Value> read = ReadJsonFile(folder / ".zattrs");
        if (!read)
        {
            attributesError = read.Reason();
        }
        else if (read->isObject())
        {
            attributes = std::move(read).Value();
            haveAttributes = true;
        }
    }

    Store store;
    std::vector<std::string> axisNames;
    std::vector<std::string> axisUnits;
    std::vector<double> scale;
    if (fs::exists(folder / ".zarray", ec))
    {
        store.levels.push_back(ReadArrayMeta(folder));
        const Json::Value& dims = attributes["_ARRAY_DIMENSIONS"];
        if (haveAttributes && dims.isArray())
        {
            for (const Json::Value& d : dims)
            {
                axisNames.push_back(d.isString() ? d.asString() : std::string());
            }
        }
    }
    else if (haveAttributes && attributes["multiscales"].isArray() &&
             !attributes["multiscales"].empty() && attributes["multiscales"][0].isObject())
    {
        const Json::Value& multiscale = attributes["multiscales"][0];
        const Json::Value& datasets = multiscale["datasets"];
        if (!datasets.isArray() || datasets.empty())
        {
            throw std::runtime_error("its multiscale lists no datasets");
        }
        for (Json::ArrayIndex i = 0; i < datasets.size() && i < kMaxLevels; ++i)
        {
            const Json::Value& d = datasets[i];
            const std::string level =
                d.isObject() && d["path"].isString() ? d["path"].asString() : "";
            try
            {
                if (!IsInsideStore(level))
                {
                    throw std::runtime_error("its path \"" + level.substr(0, 80) +
                                             "\" does not lie inside the store");
                }
                store.levels.push_back(ReadArrayMeta(folder / level));
            }
            catch (const std::runtime_error& e)
            {
                if (i == 0)
                {
                    throw std::runtime_error("its first dataset cannot be read: " +
                                             std::string(e.what()));
                }
                VE_LOG_WARNING("Zarr level %u cannot be read (%s): levels from it on are left out.",
                               unsigned(i), e.what());
                break;
            }
        }
        for (const Json::Value& a : multiscale["axes"])
        {
            if (a.isString())
            {
                axisNames.push_back(a.asString());
                axisUnits.emplace_back();
            }
            else if (a.isObject())
            {
                axisNames.push_back(a["name"].isString() ? a["name"].asString() : std::string());
                axisUnits.push_back(a["unit"].isString() ? a["unit"].asString() : std::string());
            }
            else
            {
                axisNames.emplace_back();
                axisUnits.emplace_back();
            }
        }
        scale = ScaleOf(datasets[0]["coordinateTransformations"]);
        const std::vector<double> overall = ScaleOf(multiscale["coordinateTransformations"]);
        if (overall.size() == scale.size())
        {
            for (size_t a = 0; a < scale.size(); ++a)
            {
                scale[a] *= overall[a];
            }
        }
    }
    else
    {
        throw std::runtime_error(
            "it holds no array (.zarray) and no multiscales in .zattrs" +
            (attributesError.empty() ? std::string() : " (" + attributesError + ")"));
    }

    const ArrayMeta& first = store.levels.front();
    const size_t rank = first.shape.size();
    if (rank < 2 || rank > 5)
    {
        throw std::runtime_error("an array of " + std::to_string(rank) +
                                 " dimensions is no volume (two to five are)");
    }
    if (axisNames.size() != rank || !AxesFromNames(axisNames, store.axes))
    {
        store.axes = AxesFromRank(rank);
    }
    const glm::ivec3 size = SizeOf(first, store.axes);
    store.frames = int(Extent(first, store.axes.t));
    store.channels = int(Extent(first, store.axes.c));
    if (size.x < 1 || size.y < 1 || size.z < 1 || store.frames < 1 || store.channels < 1)
    {
        throw std::runtime_error("the array is empty");
    }
    store.levelSizes.push_back(size);
    for (size_t l = 1; l < store.levels.size(); ++l)
    {
        if (!MatchesFirstLevel(store.levels[l], first, store.axes))
        {
            VE_LOG_WARNING(
                "Zarr level %u does not match level 0 in rank, type, frames or channels: "
                "levels from it on are left out.",
                unsigned(l));
            store.levels.resize(l);
            break;
        }
        store.levelSizes.push_back(SizeOf(store.levels[l], store.axes));
    }

    if (scale.size() == rank)
    {
        glm::vec3 voxel(1.0f, 1.0f, 1.0f);
        bool usable = true;
        const int spatial[3] = {store.axes.x, store.axes.y, store.axes.z};
        for (int i = 0; i < 3; ++i)
        {
            if (spatial[i] < 0)
            {
                continue;
            }
            const double v = scale[size_t(spatial[i])];
            usable = usable && v > 0.0 && std::isfinite(v) && v < 3.0e38;
            voxel[i] = float(v);
        }
        if (usable)
        {
            store.voxelSize = voxel;
            for (int axis : spatial)
            {
                if (axis >= 0 && size_t(axis) < axisUnits.size() &&
                    !axisUnits[size_t(axis)].empty())
                {
                    store.voxelUnit = NormalizeUnit(axisUnits[size_t(axis)]);
                    break;
                }
            }
        }
    }

    const Json::Value& omero = attributes["omero"];
    const Json::Value& omeroChannels =
        omero.isObject() ? omero["channels"] : Json::Value::nullSingleton();
    if (omeroChannels.isArray())
    {
        for (const Json::Value& c : omeroChannels)
        {
            store.channelNames.push_back(
                c.isObject() && c["label"].isString() ? c["label"].asString() : std::string());
        }
    }
    return store;
}
} // namespace

Ve::Result<Store> OpenStore(const std::string& path)
{
    return Ve::Catching([&] { return ParseStore(path); });
}
} // namespace ZarrDetail
