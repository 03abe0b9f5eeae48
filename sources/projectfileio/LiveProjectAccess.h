#pragma once
#include "common/VeApi.h"
#include "projectfileio/Project.h"
#include "projectfileio/detail/ProjectHeader.h"

#include <cstdint>
#include <memory>

namespace ProjectIO
{
class ProjectImplStandard;

// What the live project builder reaches of an open standard container beyond the
// project handle: its header record, written in place under the container-file lock,
// and its block index, through which a time point can repeat the one before it.
// Every operation takes the project's locks itself (index mutex first, then the
// container-file lock), so the project's own writers may run meanwhile.
//
//   LiveProjectAccess access(project);
//   ProjectHeader header = access.GetHeader();
//   header.frameCount = 0;
//   access.OverwriteProjectHeader(header);
class VE_API LiveProjectAccess
{
public:
    explicit LiveProjectAccess(const Project& project);

    // The project is a standard container that can be written (not a mask file, an
    // Imaris file or one on read-only media). The other operations do nothing
    // (GetHeader gives an empty header) when it is not.
    bool IsWritable() const;

    ProjectHeader GetHeader() const;
    // Makes `header` the project's header and writes its seven int32 at byte 8 of the
    // container (behind the magic and the version word), leaving the file position
    // where it was. Throws the QeSerialisation WriteInt error when the file does not
    // take it.
    void OverwriteProjectHeader(const ProjectHeader& header);

    // Appends time point t as a repeat of time point t - 1 (a dropped frame of an
    // acquisition): waits until the project's pending blocks are on disk, grows the
    // index to t + 1 time points (branching 8), copies every block offset of t - 1 to
    // t, and raises the frame count to t + 1 (header rewritten). No voxel is written;
    // the index is saved with the project. False (nothing changed) for t < 1, a t
    // beyond the frame count, or an index that cannot grow.
    bool RepeatPreviousTimepoint(int t);

private:
    std::shared_ptr<ProjectImplStandard> m_impl;
    Project m_project;
};
} // namespace ProjectIO
