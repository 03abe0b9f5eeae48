#include "foundation/voxels/readers/czi/detail/CZIHelpers.h"

#include "foundation/voxels/readers/czi/detail/CZIFormat.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

int32_t GetCZISegmentKind(const char* id)
{
    static const char* const kKinds[] = {"ZISRAWFILE",     "ZISRAWDIRECTORY", "ZISRAWSUBBLOCK",
                                         "ZISRAWMETADATA", "ZISRAWATTACH",    "ZISRAWATTDIR",
                                         "DELETED"};
    if (!id)
    {
        return 7;
    }
    // The id field is 16 bytes; a file may fill it without a terminator.
    const size_t length = strnlen(id, 16);
    for (int32_t kind = 0; kind < 7; ++kind)
    {
        if (length == std::strlen(kKinds[kind]) && std::memcmp(id, kKinds[kind], length) == 0)
        {
            return kind;
        }
    }
    return 7;
}

std::shared_ptr<pugi::xml_document> ReadCZIMetadata(Qe::FileHandle file, int64_t offset)
{
    auto document = std::make_shared<pugi::xml_document>();
    constexpr uint64_t kHeaders = CZI::kSegmentHeaderSize + CZI::kPaddedHeaderSize;
    const uint64_t fileSize = file.GetSize();
    if (offset < 0 || uint64_t(offset) > fileSize || fileSize - uint64_t(offset) < kHeaders)
    {
        VE_LOG_ERROR("CZI metadata segment at %lld lies outside the file (%llu bytes).",
                     (long long)offset, (unsigned long long)fileSize);
        return document;
    }

    uint8_t header[CZI::kSegmentHeaderSize];
    file.Seek(size_t(offset));
    if (!file.Read(reinterpret_cast<char*>(header), sizeof(header)))
    {
        VE_LOG_ERROR("CZI metadata segment header could not be read.");
        return document;
    }
    if (GetCZISegmentKind(CZI::SegmentHeader::Parse(header).id) != 3)
    {
        std::printf("WARNING: wrong metadata position.\n");
    }

    uint8_t metadataHeader[CZI::kPaddedHeaderSize];
    if (!file.Read(reinterpret_cast<char*>(metadataHeader), sizeof(metadataHeader)))
    {
        VE_LOG_ERROR("CZI metadata header could not be read.");
        return document;
    }
    const int32_t xmlSize = CZI::Detail::LoadInt32(metadataHeader);
    const uint64_t available = fileSize - uint64_t(offset) - kHeaders;
    if (xmlSize < 0 || uint64_t(xmlSize) > available)
    {
        VE_LOG_ERROR("CZI metadata claims %d bytes of XML; the file holds %llu after its header.",
                     xmlSize, (unsigned long long)available);
        return document;
    }

    std::vector<char> xml(static_cast<size_t>(xmlSize));
    if (xmlSize > 0 && !file.Read(xml.data(), xml.size()))
    {
        VE_LOG_ERROR("CZI metadata XML could not be read.");
        return document;
    }
    if (!document->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto))
    {
        // pugixml keeps what it parsed before the error; half a description is
        // worse than none.
        document->reset();
    }
    return document;
}
