#include "projectfileio/detail/ProjectHeader.h"

#include "qeframework/qefilesystem/file/QeSerialisation.h"

namespace QeSerialisation
{
void WriteProjectHeader(Qe::FileHandle file, const ProjectIO::ProjectHeader& header)
{
    WriteInt(file, header.blockSize.x);
    WriteInt(file, header.blockSize.y);
    WriteInt(file, header.blockSize.z);
    WriteInt(file, header.frameCount);
    WriteInt(file, header.pyramidHeight);
    WriteInt(file, int32_t(header.channels));
    WriteInt(file, int32_t(header.dataType));
}

void ReadProjectHeader(Qe::FileHandle file, ProjectIO::ProjectHeader& header)
{
    int32_t channels = 0;
    int32_t dataType = 0;
    ReadInt(file, header.blockSize.x);
    ReadInt(file, header.blockSize.y);
    ReadInt(file, header.blockSize.z);
    ReadInt(file, header.frameCount);
    ReadInt(file, header.pyramidHeight);
    ReadInt(file, channels);
    header.channels = ProjectIO::Channels(channels);
    ReadInt(file, dataType);
    header.dataType = ProjectIO::DataType(dataType);
}
} // namespace QeSerialisation
