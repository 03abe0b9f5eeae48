#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace SkeletonTracing
{
// The name of a project's proof-reading file in the local application-data folder:
// "<project>_<h>_proofread.json", where h is 16 hexadecimal digits of a hash of the
// project's store folder (its absolute, normalised path), so that projects of one name
// keep files of their own; "<project>_proofread.json" for a skeleton without a store.
// A project name that is no plain file name (empty, a separator, "." or "..") has none.
Ve::Result<std::filesystem::path> ProofreadingFileName(const std::string& projectName,
                                                       const std::filesystem::path& storeFolder);

// The file's text: {"visitedNodes": [{"id": <id>}, ...]} with the ids in the order
// given, "visitedNodes" null when there are none; indented by three blanks, a line end
// after the closing brace.
std::string FormatProofreadingFile(const std::vector<int64_t>& visitedIds);

// The ids a file lists, in its order (comments allowed). An object without
// "visitedNodes", or with it null, lists none. Anything else that is not an array of
// objects whose "id" is a 64-bit integer refuses the whole file with the reason.
Ve::Result<std::vector<int64_t>> ParseProofreadingFile(const std::string& text);
} // namespace SkeletonTracing
