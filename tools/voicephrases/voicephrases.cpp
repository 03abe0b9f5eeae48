// voicephrases writes the command recogniser with the phrases of the voice-command
// grammar: it reads the recogniser's Python source, puts the phrase table where the
// source marks it, and writes the result as a Python file and as a C++ header that
// holds it as one raw string.
//
//   voicephrases <CommandRecognizer.py> <out.py> <out.h>
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
constexpr const char* kMarker = "_PHRASES = {}  # generated at build\n";

// A Python string literal of plain lower-case text.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: voicephrases <CommandRecognizer.py> <out.py> <out.h>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const size_t at = source.find(kMarker);
    if (!in.good() && !in.eof())
    {
        std::cerr << "voicephrases: cannot read " << argv[1] << "\n";
        return 1;
    }
    if (at == std::string::npos)
    {
        std::cerr << "voicephrases: " << argv[1] << " has no line \"" << kMarker << "\"\n";
        return 1;
    }
    std::ostringstream table;
    table << "_PHRASES = {\n";
    for (const VoiceCmd::Grammar::Phrase& phrase : VoiceCmd::Grammar::Phrases())
        table << "    " << Quoted(phrase.spoken) << ": " << Quoted(phrase.text) << ",\n";
    table << "}\n";
    const std::string python =
        source.substr(0, at) + table.str() + source.substr(at + std::string(kMarker).size());
    if (python.find(")py\"") != std::string::npos)
    {
        std::cerr << "voicephrases: the source holds the raw string's end\n";
        return 1;
    }
    const std::string header =
        "#pragma once\n\n"
        "// CommandRecognizer.py of the source folder with the phrases of the voice-command\n"
        "// grammar, made into a Python module by the speech runner when the whisper package\n"
        "// is missing. Written at build by tools/voicephrases.\n"
        "namespace VoiceToTextDetail\n{\n"
        "constexpr const char* kCommandRecognizerSource = R\"py(" +
        python + ")py\";\n}\n";
    if (!WriteFile(argv[2], python) || !WriteFile(argv[3], header))
    {
        std::cerr << "voicephrases: cannot write the outputs\n";
        return 1;
    }
    return 0;
}
