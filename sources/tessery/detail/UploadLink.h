#pragma once
#include "common/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessery
{
// The form's link: site + "/upload/" + singular kind + "/" + the data address, the
// thumbnail's address (or "noThumbnail"), the notes' first 700 bytes (or "noNotes")
// and the name, each but the markers in standard base64.
std::string BuildUploadLink(const std::string& site, const std::string& singularKind,
                            const std::string& dataAddress, const std::string& thumbnailAddress,
                            const std::string& notes, const std::string& name);
// The upload address of the upload-URL service's answer: the text member "url", an
// https address (plain http only to a loopback host); else the reason.
Ve::Result<std::string> ReadUploadUrlAnswer(int status, std::string_view body);
// A name fit for a file of our own: every character outside letters, digits, " ", "-"
// and "_" becomes "_"; never empty.
std::string PlainFileName(const std::string& name);
} // namespace Tessery
