// logdump <log dump>
//
// Writes the text of a crash's log dump to standard output: the dump is the engine's
// in-memory log scrambled under the built-in log key, and the scrambler is its own
// inverse.
#include "profiler/Profiler.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: logdump <log dump>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "logdump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Qe::Scramble(bytes.data(), bytes.size(), Profiler::GetLogKey());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
