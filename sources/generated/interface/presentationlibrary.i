// sources/datalibraries/presentation: the presentation files (".vep") and their catalogue.
// Hosts list, create, import, export, remove, update and protect presentations through
// Core's PresentationLibrary, fill a PresentationFile's header and lists field by field and
// read or write whole files as bytes; the narrations' seek indices stay inside.

%{
#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
%}

#if defined(SWIGPYTHON)
%typemap(out) std::string PresentationFile::Encode
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
%typemap(out) std::string PresentationFile::GetPreviewBytes
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
#endif

// Nested names that other classes use too get a name of their own in the hosts.
%rename(PresentationExerciseInfo) PresentationFile::ExerciseInfo;
%rename(PresentationNarration) PresentationFile::Narration;
%rename(PresentationLibraryEntry) PresentationLibrary::PresentationEntry;
%ignore PresentationFile::Narration::narrationIndex;
%ignore PresentationFile::Narration::seekThumbnails;
%ignore QeSerialisation::Serialise;
%ignore QeSerialisation::ReadPresentationFile;
%ignore QeSerialisation::WritePresentationFile;
%include "datalibraries/presentation/PresentationFile.h"

%template(NarrationProjectList) std::vector<PresentationFile::NarrationProject>;
%template(SupplementaryFileList) std::vector<PresentationFile::SupplementaryFile>;
%template(PresentationNarrationList) std::vector<PresentationFile::Narration>;
%template(PresentationOrderList) std::vector<PresentationFile::PresentationItemType>;

%extend PresentationFile {
    // The file's bytes; empty, with the reason logged, when it cannot be encoded.
    std::string Encode() const
    {
        try
        {
            return PresentationWriters::EncodePresentationFile(*$self);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("The presentation cannot be encoded: %s", e.what());
            return std::string();
        }
    }
    // Replaces this presentation by the file in bytes (not protected); false, with the
    // reason logged, when the bytes are no presentation.
    bool Decode(const std::string& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        file.Seek(0);
        PresentationFile read;
        try
        {
            QeSerialisation::Read(file, read);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("Not a presentation: %s", e.what());
            return false;
        }
        *$self = read;
        return true;
    }
    // The preview's bytes (one serialised raster, or none).
    std::string GetPreviewBytes() const
    {
        std::string bytes($self->preview.Valid() ? $self->preview.GetSize() : 0, '\0');
        if (!bytes.empty())
        {
            $self->preview.Seek(0);
            $self->preview.Read(bytes.data(), bytes.size());
        }
        return bytes;
    }
    int GetNarrationIndexEntryCount(int narration) const
    {
        return narration >= 0 && size_t(narration) < $self->narrations.size()
                   ? int($self->narrations[size_t(narration)].narrationIndex.size())
                   : 0;
    }
}

// The writers stay inside: hosts create and update presentations through the library.
%template(PresentationEntryList) std::vector<PresentationLibrary::PresentationEntry>;
%include "datalibraries/presentation/PresentationLibrary.h"
