"""The export check accepts the engine's faces and the hosts' entry points and refuses the
rest of what a library might export."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-exports.py")
spec = importlib.util.spec_from_file_location("check_exports", SCRIPT)
check_exports = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_exports)

HEADER = """#pragma once
#include "common/VeApi.h"
namespace Qe
{
class VE_API Texture
{
public:
    struct Slot { int unit; };
    void Bind(int unit);
};
template <typename T> struct VE_API Handle { T* p; };
class Hidden { void Work(); };
VE_API std::function<void()> MakeCallback(Texture* texture);
VE_API extern void (*DumpHook)();
VE_API extern const std::map<int, std::string> PaletteNames;
} // namespace Qe
"""


class ExportCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(self.folder.name, "Texture.h"), "w") as f:
            f.write(HEADER)
        self.names = check_exports.api_names(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def test_marked_names_are_found_in_every_form_of_declaration(self):
        self.assertEqual(self.names,
                         {"Texture", "Handle", "MakeCallback", "DumpHook", "PaletteNames"})

    def test_symbols_are_allowed_by_rule(self):
        def reason(name, kind, demangled=None):
            demangled = demangled or check_exports.demangle([name])[0]
            return check_exports.leak_reason(name, kind, demangled, self.names)

        allowed = [
            ("CSharp_Texture_Bind", "T"),
            ("SWIGRegisterExceptionCallbacks_libVeltrin", "T"),
            ("LabViewFacade_Init", "T"),
            ("_edata", "D"),
            ("_ZN2Qe7Texture4BindEi", "T"),  # Qe::Texture::Bind(int)
            ("_ZTIN2Qe7TextureE", "V"),  # typeinfo for Qe::Texture
            ("_ZTVN2Qe7TextureE", "V"),  # vtable for Qe::Texture
            ("_ZN2Qe12MakeCallbackEPNS_7TextureE", "T"),  # Qe::MakeCallback(Qe::Texture*)
            ("_ZN2Qe8DumpHookE", "B"),
            ("_ZN2Qe12PaletteNamesE", "R"),
            ("__odr_asan._ZN2Qe12PaletteNamesE", "B"),
            # std::vector<Qe::Texture>::~vector(): an instantiation over an engine type
            ("_ZNSt6vectorIN2Qe7TextureESaIS1_EED1Ev", "T"),
            # std::vector<int>::_M_default_append(unsigned long): vague linkage
            ("_ZNSt6vectorIiSaIiEE17_M_default_appendEm", "W"),
        ]
        for name, kind in allowed:
            self.assertIsNone(reason(name, kind), name)

        leaked = [
            ("_ZN5ImGui5BeginEPKcPbi", "T"),  # ImGui::Begin(char const*, bool*, int)
            ("imgl3wInit", "T"),
            ("_ZN2Qe6Hidden4WorkEv", "T"),  # an engine class without the mark
            # a foreign function that only takes an engine type
            ("_ZN5ImGui5ImageEPN2Qe7TextureE", "T"),
            ("__odr_asan.imgl3wProcs", "B"),
        ]
        for name, kind in leaked:
            self.assertIsNotNone(reason(name, kind), name)

    def test_a_strong_symbol_whose_parameters_carry_a_foreign_type_is_a_leak(self):
        # Qe::Texture::Load(pugi::xml_node const&), Qe::Texture::Read(Json::Value const&)
        for name in ("_ZN2Qe7Texture4LoadERKN4pugi8xml_nodeE",
                     "_ZN2Qe7Texture4ReadERKN4Json5ValueE"):
            demangled = check_exports.demangle([name])[0]
            self.assertIn("off the face",
                          check_exports.leak_reason(name, "T", demangled, self.names), demangled)
        # Inline and template code that merely names such a type stays allowed.
        name = "_ZN2Qe7Texture4LoadERKN4pugi8xml_nodeE"
        self.assertIsNone(check_exports.leak_reason(name, "W", name, self.names))


FOREIGN_HEADER = """#pragma once
#include "common/VeApi.h"
namespace pugi { class xml_node; }
// A comment naming Json::Value (void f(Json::Value)) is no declaration.
class VE_API Tool
{
public:
    enum class Kind { A, B };
    void Read(const pugi::xml_node& element);
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    Json::Value Document() const { return Json::Value(); }
    struct Part
    {
        std::optional<Json::Value> Blend(int t,
                                         const std::optional<Json::Value>& a);
    };
    std::string Text() const;
    friend void Swap(Json::Value& a, Json::Value& b);

private:
    void Draw(const tinygltf::Model& model, int mesh);
    std::unique_ptr<Json::Value> m_document;
    std::function<void(const Json::Value&)> m_listener;
};
class Hidden
{
public:
    void Read(const pugi::xml_node& element);
};
VE_API bool Parse(std::string_view text, Json::Value& root);
bool ParseQuietly(std::string_view text, Json::Value& root);
VE_API std::string Name(int id);
"""


class ForeignSignatureTest(unittest.TestCase):
    def test_exported_declarations_that_carry_a_foreign_type_are_found(self):
        found = check_exports.foreign_declarations(FOREIGN_HEADER)
        self.assertEqual(
            [(line, declaration.split("(")[0].split()[-1]) for line, declaration in found],
            [(9, "Read"), (11, "Document"), (14, "Blend"), (21, "Draw"), (30, "Parse")])

    def test_the_tree_reports_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "tool"))
            with open(os.path.join(folder, "tool", "Tool.h"), "w") as f:
                f.write(FOREIGN_HEADER)
            with open(os.path.join(folder, "tool", "Tool.cpp"), "w") as f:
                f.write("VE_API void Read(const pugi::xml_node& element);\n")
            lines = check_exports.foreign_signatures(folder)
        self.assertEqual(len(lines), 5)
        self.assertTrue(lines[0].startswith(os.path.join("tool", "Tool.h") + ":9: void Read("),
                        lines[0])


if __name__ == "__main__":
    unittest.main()
