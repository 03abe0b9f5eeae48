// The classroom back end's answers: the list of published files and the presigned URLs.
// Whatever the JSON, every file taken has a name the sync may write into its folder and a
// checksum of eight characters, and every URL taken is http or https.
#include "classroomsync/detail/ClassroomFiles.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(data);
    try
    {
        if (!reader->parse(text, text + size, &value, &errors))
            return 0;
    }
    catch (const std::exception&)
    {
        return 0;
    }
    std::vector<std::string> refused;
    const Ve::Result<std::vector<Classroom::PublishedFile>> files =
        Classroom::ParsePublishedFiles(value, refused);
    if (files)
    {
        for (const Classroom::PublishedFile& file : files.Value())
        {
            if (!Classroom::IsAllowedFileName(file.fileName) ||
                !Classroom::IsAllowedFolderName(file.folder) || file.checksum.size() != 8 ||
                file.fileName.find('/') != std::string::npos ||
                file.stem + file.extension != file.fileName)
                std::abort();
        }
        Classroom::DownloadList(files.Value());
    }
    for (size_t count : {size_t(0), size_t(1), size_t(value.size())})
    {
        const Ve::Result<std::vector<std::string>> urls =
            Classroom::ParseDownloadUrls(value, count);
        if (!urls)
            continue;
        for (const std::string& url : urls.Value())
        {
            if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
                std::abort();
        }
    }
    return 0;
}
