// sources/datalibraries/narration: the narration files (".ven") and their catalogue. Hosts
// list, rename, move, reorder and remove narrations through Core's NarrationLibrary and
// read or write whole files as bytes; the seek index and thumbnails stay inside.

%{
#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
%}

// The library's lists of library paths: each element a string on the host's side.
#if defined(SWIGPYTHON)
%fragment("VePathTraits", "header", fragment="StdTraits") {
namespace swig
{
template <> struct traits_asptr<std::filesystem::path>
{
    static int asptr(PyObject* obj, std::filesystem::path** val)
    {
        PyObject* bytes = nullptr;
        if (!PyUnicode_FSConverter(obj, &bytes))
        {
            PyErr_Clear();
            return SWIG_ERROR;
        }
        if (val)
            *val = new std::filesystem::path(
                std::string(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes))));
        Py_DECREF(bytes);
        return val ? SWIG_NEWOBJ : SWIG_OK;
    }
};
template <> struct traits_from<std::filesystem::path>
{
    static PyObject* from(const std::filesystem::path& val)
    {
        return PyUnicode_DecodeFSDefault(val.c_str());
    }
};
} // namespace swig
}
%fragment("VePathTraits");
#endif
%template(PathList) std::vector<std::filesystem::path>;
%include "datalibraries/indexedlibrary/PathList.h"

#if defined(SWIGPYTHON)
%typemap(out) std::string NarrationFile::Encode
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
#endif

%ignore NarrationFile::NarrationFileHeader;
%ignore NarrationFile::Narration;
%ignore NarrationFile::NarrationIndexEntry;
%ignore NarrationFile::header;
%ignore NarrationFile::narration;
%ignore NarrationFile::preview;
%ignore NarrationFile::audioTrack;
%ignore NarrationFile::narrationIndex;
%ignore NarrationFile::seekThumbnails;
%ignore QeSerialisation::Serialise;
%ignore QeSerialisation::ReadNarrationFile;
%ignore QeSerialisation::ReadFromMemory;
%ignore QeSerialisation::WriteNarrationFile;
%ignore QeSerialisation::WriteBlob;
%ignore QeSerialisation::ReadBlob;
%ignore QeSerialisation::WriteSectionedBuffer;
%ignore QeSerialisation::WriteStringVector;
%ignore QeSerialisation::ReadStringVector;
%ignore QeSerialisation::WriteDrawingNodes;
%ignore QeSerialisation::ReadDrawingNodes;
%ignore QeSerialisation::WriteNarrationIndex;
%ignore QeSerialisation::ReadNarrationIndex;
%ignore QeSerialisation::WriteLegacyNarrationIndex;
%ignore QeSerialisation::ReadLegacyNarrationIndex;
%ignore QeSerialisation::WriteSeekThumbnails;
%ignore QeSerialisation::ReadSeekThumbnails;
%include "datalibraries/narration/NarrationFile.h"

%extend NarrationFile {
    int GetFormatVersion() const { return $self->header.formatVersion; }
    void SetFormatVersion(int version) { $self->header.formatVersion = uint16_t(version); }
    unsigned GetMinBuildNumber() const { return $self->header.minBuildNumber; }
    int GetDurationSeconds() const { return $self->narration.narrationDurationSeconds; }
    int GetIndexEntryCount() const { return int($self->narrationIndex.size()); }
    int GetThumbnailCount() const { return int($self->seekThumbnails.size()); }
    // The file's bytes.
    std::string Encode() const { return NarrationWriters::EncodeNarrationFile(*$self); }
    // Replaces this narration by the file in bytes; false, with the reason logged, when
    // the bytes are not a narration.
    bool Decode(const std::string& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        file.Seek(0);
        NarrationFile read;
        try
        {
            QeSerialisation::Read(file, read);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("Not a narration: %s", e.what());
            return false;
        }
        *$self = read;
        return true;
    }
}

// The recorder's form with the seek index stays inside; hosts save whole files.
%ignore NarrationLibrary::CreateNarrationFile(int32_t, std::string&, const Qe::FileHandle&,
    int32_t, const std::vector<std::string>&, const std::vector<std::string>&,
    const Qe::FileHandle&, const Qe::FileHandle&,
    const std::map<double, NarrationFile::NarrationIndexEntry>&, const std::map<double, Raster>&);
%ignore NarrationLibrary::GetIndexMap;
%include "datalibraries/narration/NarrationLibrary.h"
