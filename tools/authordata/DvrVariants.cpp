#include "DvrVariants.h"

#include "PvrWriter.h"
#include "foundation/voxels/renderschemes/SchemeFile.h"

#include <fstream>
#include <set>
#include <sstream>

namespace
{
bool ReadText(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool IsIdentifier(const std::string& word)
{
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    for (char c : word)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

// "#version" first, then one define per part of the suffix, then the template.
Ve::Result<std::string> Variant(const std::string& source, const std::string& suffix)
{
    std::string text = "#version 450 compatibility\n";
    std::stringstream parts(suffix);
    std::string part;
    while (std::getline(parts, part, '-'))
    {
        if (part.empty())
            continue;
        if (!IsIdentifier(part))
            return Ve::Result<std::string>::Error("\"" + part + "\" of \"" + suffix +
                                                  "\" is no GLSL name");
        text += "#define " + part + "\n";
    }
    return text + "#line 1\n" + source;
}
} // namespace

namespace DvrVariants
{
Ve::Result<int> Write(const std::filesystem::path& schemeFile,
                      const std::filesystem::path& templates, const std::filesystem::path& out)
{
    std::string scheme;
    if (!ReadText(schemeFile, scheme))
        return Ve::Result<int>::Error("cannot read " + schemeFile.string());
    Ve::Result<SchemeFile::Document> document = SchemeFile::Parse(scheme);
    if (!document)
        return Ve::Result<int>::Error(schemeFile.string() + ": " + document.Reason());
    // Variants of an earlier scheme must not linger in the archive.
    std::error_code ignored;
    std::filesystem::remove_all(out / "shaders" / "DVR", ignored);
    int written = 0;
    for (RenderSchemes::Render& render : document->renders)
    {
        std::string source;
        const std::filesystem::path templateFile = templates / (render.GetFragmentShader() + ".fs");
        if (!ReadText(templateFile, source))
            return Ve::Result<int>::Error("cannot read " + templateFile.string());
        std::vector<RenderSchemes::Render::Option> options = render.GetOptions();
        options.insert(options.end(), document->globalOptions.begin(),
                       document->globalOptions.end());
        std::map<std::string, RenderSchemes::Render::Rule> rules = render.GetRules();
        for (const SchemeFile::Combination& c :
             SchemeFile::AcceptedCombinations(options, rules, render.GetDefaultDefines()))
        {
            Ve::Result<std::string> text = Variant(source, c.suffix);
            if (!text)
                return Ve::Result<int>::Error(render.GetName() + ": " + text.Reason());
            const std::filesystem::path file =
                out / SchemeFile::FragmentShaderPath(render.GetFragmentShader(), c.suffix);
            if (Ve::Status status =
                    PvrWriter::WriteFile(file, std::vector<uint8_t>(text->begin(), text->end()));
                !status)
                return Ve::Result<int>::Error(status.Reason());
            ++written;
        }
    }
    return written;
}
} // namespace DvrVariants
