// sources/datalibraries/supplemental: the presenter's pictures, cards, videos and slide
// shows. Hosts list them, choose the active slide show, add, reorder, rename, remove, and
// export or import ".veSlides" archives through Core's SupplementalLibrary.

%{
#include "datalibraries/supplemental/SupplementalLibrary.h"
%}

#if defined(SWIGPYTHON)
%rename(SupplementalFileEntry) SupplementalLibrary::SupplementalFileEntry;
#endif
// The file lists reach hosts one format at a time, the indices one path at a time; an
// entry record's path through its accessors.
%ignore SupplementalLibrary::GetFiles;
%ignore SupplementalLibrary::GetIndexMap;
%ignore SupplementalLibrary::SupplementalFileEntry::path;
%include "datalibraries/supplemental/SupplementalLibrary.h"

%extend SupplementalLibrary::SupplementalFileEntry {
    std::filesystem::path GetPath() const { return $self->path; }
    void SetPath(const std::filesystem::path& path) { $self->path = path; }
}

%extend SupplementalLibrary {
    // The files of one format, in the order they were added or loaded.
    PathList GetFilesOfFormat(SupplementalLibrary::SupplementalFileFormat format) const
    {
        const SupplementalLibrary::SupplementalFileMap files = $self->GetFiles();
        const auto found = files.find(format);
        return found == files.end() ? PathList() : found->second;
    }
}
