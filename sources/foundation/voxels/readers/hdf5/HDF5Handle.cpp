#include "foundation/voxels/readers/hdf5/detail/HDF5Handle.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace HDF5Detail
{
namespace
{
// Attributes are small; anything larger is not one of the attributes we read.
constexpr hssize_t kMaxAttributeElements = 1 << 16;
constexpr size_t kMaxAttributeBytes = size_t(1) << 20;
// A group listing stops here: no layout we read has nearly as many entries.
constexpr size_t kMaxListedLinks = 1000000;

herr_t CollectError(unsigned /*n*/, const H5E_error2_t* error, void* data)
{
    auto* messages = static_cast<std::vector<std::string>*>(data);
    if (messages->size() < 4 && error && error->desc && *error->desc)
    {
        messages->emplace_back(error->desc);
    }
    return 0;
}

herr_t CollectLink(hid_t /*group*/, const char* name, const H5L_info_t* /*info*/, void* data)
{
    auto* names = static_cast<std::vector<std::string>*>(data);
    names->emplace_back(name);
    return names->size() >= kMaxListedLinks ? 1 : 0;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
    {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    {
        --e;
    }
    return s.substr(b, e - b);
}

// The attribute's elements as doubles, or false.
bool ReadNumbers(hid_t attribute, hssize_t count, std::vector<double>& values)
{
    values.assign(size_t(count), 0.0);
    return H5Aread(attribute, H5T_NATIVE_DOUBLE, values.data()) >= 0;
}

std::string FormatNumber(double v)
{
    char buffer[64];
    if (std::fabs(v) < 9.0e15 && v == std::floor(v))
    {
        std::snprintf(buffer, sizeof(buffer), "%lld", (long long)v);
    }
    else
    {
        std::snprintf(buffer, sizeof(buffer), "%.17g", v);
    }
    return buffer;
}
} // namespace

Id& Id::operator=(Id&& other) noexcept
{
    if (this != &other)
    {
        Reset();
        m_id = other.m_id;
        other.m_id = -1;
    }
    return *this;
}

void Id::Reset()
{
    if (m_id >= 0)
    {
        H5Idec_ref(m_id);
        m_id = -1;
    }
}

void SilenceErrorPrinting()
{
    thread_local bool silenced = false;
    if (!silenced)
    {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        silenced = true;
    }
}

std::string TakeErrorText()
{
    std::vector<std::string> messages;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, CollectError, &messages);
    H5Eclear2(H5E_DEFAULT);
    std::string text;
    for (const std::string& m : messages)
    {
        if (!text.empty())
        {
            text += "; ";
        }
        text += m;
    }
    return text;
}

bool LinkExists(hid_t location, const std::string& path)
{
    // Each step must exist before the next may be asked about.
    size_t pos = 0;
    while (true)
    {
        const size_t slash = path.find('/', pos);
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && prefix != "/" &&
            H5Lexists(location, prefix.c_str(), H5P_DEFAULT) <= 0)
        {
            H5Eclear2(H5E_DEFAULT);
            return false;
        }
        if (slash == std::string::npos)
        {
            break;
        }
        pos = slash + 1;
    }
    const bool resolves = H5Oexists_by_name(location, path.c_str(), H5P_DEFAULT) > 0;
    H5Eclear2(H5E_DEFAULT);
    return resolves;
}

std::vector<std::string> ListLinks(hid_t group)
{
    std::vector<std::string> names;
    hsize_t index = 0;
    if (H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &index, CollectLink, &names) < 0)
    {
        H5Eclear2(H5E_DEFAULT);
    }
    return names;
}

bool ReadAttributeText(hid_t object, const char* name, std::string& text)
{
    if (H5Aexists(object, name) <= 0)
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    Id attribute(H5Aopen(object, name, H5P_DEFAULT));
    Id type(attribute.Valid() ? H5Aget_type(attribute.Get()) : -1);
    Id space(attribute.Valid() ? H5Aget_space(attribute.Get()) : -1);
    if (!type.Valid() || !space.Valid())
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    const hssize_t count = H5Sget_simple_extent_npoints(space.Get());
    if (count < 1 || count > kMaxAttributeElements)
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }

    const H5T_class_t typeClass = H5Tget_class(type.Get());
    bool ok = false;
    text.clear();
    if (typeClass == H5T_STRING && H5Tis_variable_str(type.Get()) > 0)
    {
        Id memory(H5Tcopy(H5T_C_S1));
        H5Tset_size(memory.Get(), H5T_VARIABLE);
        std::vector<char*> strings(size_t(count), nullptr);
        if (H5Aread(attribute.Get(), memory.Get(), strings.data()) >= 0)
        {
            for (char* s : strings)
            {
                if (s && text.size() < kMaxAttributeBytes)
                {
                    text += s;
                }
            }
            H5Dvlen_reclaim(memory.Get(), space.Get(), H5P_DEFAULT, strings.data());
            ok = true;
        }
    }
    else if (typeClass == H5T_STRING)
    {
        // Read in the file's own string type, so that no padding conversion can
        // turn one-character elements into terminators.
        const size_t elementSize = H5Tget_size(type.Get());
        if (elementSize > 0 && elementSize * size_t(count) <= kMaxAttributeBytes)
        {
            std::vector<char> bytes(elementSize * size_t(count));
            Id memory(H5Tcopy(type.Get()));
            if (H5Aread(attribute.Get(), memory.Get(), bytes.data()) >= 0)
            {
                for (hssize_t i = 0; i < count; ++i)
                {
                    const char* element = bytes.data() + size_t(i) * elementSize;
                    text.append(element, strnlen(element, elementSize));
                }
                ok = true;
            }
        }
    }
    else if (typeClass == H5T_INTEGER || typeClass == H5T_FLOAT)
    {
        std::vector<double> values;
        if (ReadNumbers(attribute.Get(), count, values))
        {
            text = FormatNumber(values.front());
            ok = true;
        }
    }
    if (!ok)
    {
        H5Eclear2(H5E_DEFAULT);
    }
    return ok;
}

bool ReadAttributeNumber(hid_t object, const char* name, double& value)
{
    std::string text;
    if (!ReadAttributeText(object, name, text))
    {
        return false;
    }
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(trimmed.c_str(), &end);
    if (errno != 0 || end != trimmed.c_str() + trimmed.size() || !std::isfinite(v))
    {
        return false;
    }
    value = v;
    return true;
}
} // namespace HDF5Detail
