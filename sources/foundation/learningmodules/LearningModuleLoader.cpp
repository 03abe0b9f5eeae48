#include "foundation/learningmodules/LearningModuleLoader.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace
{
constexpr const char* k_invalidFile = "  The file is invalid";

// The shared attributes of every exercise element.
struct Common
{
    std::string prompt;
    std::string explanation;
    int32_t points = 1;
};

Common ReadCommon(const pugi::xml_node& node)
{
    Common common;
    common.prompt = node.attribute("prompt").as_string();
    common.explanation = node.attribute("explanation").as_string();
    common.points = node.attribute("points").as_int(1);
    return common;
}

LearningModule::ExerciseInfo Record(IExercisePtr exercise)
{
    return LearningModule::ExerciseInfo(std::move(exercise));
}

std::optional<Qe::VR::IController::Button> ButtonNamed(const std::string& name)
{
    static const char* const names[] = {"Menu", "AdditionalButton", "Grip", "Touchpad", "Trigger"};
    for (int code = 0; code < 5; ++code)
        if (name == names[code])
            return Qe::VR::IController::Button(code);
    return std::nullopt;
}
} // namespace

void LearningModuleLoader::MissingFile(const std::string& path)
{
    Print(LogLevel::Error, "Missing file: %s", path.c_str());
    VE_PRINT_LOCATION();
    m_errorMessage = k_invalidFile;
}

LearningModule LearningModuleLoader::LoadFromVEA(const std::string& path, bool fromLibrary)
{
    Qe::FileHandle file;
    if (fromLibrary)
    {
        const std::filesystem::path stored =
            m_library ? m_library->GetPathFromFilename(path) : std::filesystem::path();
        // A stored path is followed only while it stays inside the narration folder.
        if (!stored.empty() && LibraryIndexFile::ConfinedPath(stored.string(), "narration"))
            file =
                Qe::FileSystem::OpenFile(stored, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    }
    else
    {
        file = Qe::FileSystem::OpenFile(std::filesystem::path(path), Qe::IFile::FILE_READ,
                                        Qe::Location::WorkingDir);
    }
    if (!file.Valid())
    {
        MissingFile(path);
        return LearningModule();
    }
    LearningModule module;
    try
    {
        ReadLearningModule(file, module);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("The learning module %s cannot be read: %s", path.c_str(), e.what());
        m_errorMessage = k_invalidFile;
        return LearningModule();
    }
    return module;
}

LearningModuleList LearningModuleLoader::LoadFromXML(const std::string& path)
{
    Qe::FileHandle file = Qe::FileSystem::OpenFile(std::filesystem::path(path),
                                                   Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!file.Valid())
    {
        MissingFile(path);
        return {};
    }
    // Parsed from the bytes read, so that the document is the file that was opened; in
    // place, as the bytes are ours.
    std::string bytes(file.GetSize(), '\0');
    file.Seek(0);
    if (!bytes.empty() && !file.Read(bytes.data(), bytes.size()))
    {
        MissingFile(path);
        return {};
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(bytes.data(), bytes.size());
    if (!parsed)
    {
        m_errorMessage = std::string("  ") + parsed.description();
        return {};
    }
    LearningModuleList modules;
    for (const pugi::xml_node& node : document.children())
    {
        if (std::string_view(node.name()) == "LearningModule")
            ParseLearningModule(node, modules);
        else
            m_errorMessage += std::string("  ") + node.name() + " is an invalid tag\n";
    }
    return modules;
}

void LearningModuleLoader::ParseLearningModule(const pugi::xml_node& node,
                                               LearningModuleList& modules)
{
    LearningModule module(node.attribute("name").as_string());
    for (const pugi::xml_node& child : node.children())
    {
        const std::string_view name = child.name();
        LearningModule::ExerciseInfo info;
        if (name == "PromptExercise")
            info = ParsePromptExercise(child);
        else if (name == "MultipleChoiceExercise")
            info = ParseMultipleChoiceExercise(child);
        else if (name == "MenuExercise")
            info = ParseMenuExercise(child);
        else if (name == "MeshSelectionExercise")
            info = ParseMeshSelectionExercise(child);
        else if (name == "ControllerExercise")
            info = ParseControllerExercise(child);
        else if (name == "ToolSelectionExercise")
            info = ParseToolSelectionExercise(child);
        else if (name == "LabelDraggingExercise")
            info = ParseLabelDraggingExercise(child);
        else
            m_errorMessage += "  " + std::string(name) + " is not a recognized exercise type\n";
        if (info.type != IExercise::NoType && info.exercise)
            module.AddExercise(info);
    }
    modules.push_back(std::move(module));
}

LearningModule::ExerciseInfo LearningModuleLoader::ParsePromptExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    return Record(std::make_shared<PromptExercise>(m_core, c.prompt, c.explanation, c.points));
}

LearningModule::ExerciseInfo
LearningModuleLoader::ParseMultipleChoiceExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    std::vector<std::string> options;
    for (const pugi::xml_node& child : node.children())
    {
        if (std::string_view(child.name()) == "option")
            options.push_back(child.attribute("value").as_string());
        else
            m_errorMessage += std::string("  ") + child.name() +
                              " is not a recognized MultipleChoiceExercise tag\n";
    }
    return Record(std::make_shared<MultipleChoiceExercise>(
        m_core, c.prompt, c.explanation, c.points, options, node.attribute("answer").as_string()));
}

LearningModule::ExerciseInfo LearningModuleLoader::ParseMenuExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    std::vector<MenuExercise::MenuEvent> events;
    for (const pugi::xml_node& child : node.children())
    {
        if (std::string_view(child.name()) != "event")
        {
            m_errorMessage +=
                std::string("  ") + child.name() + " is not a recognized MenuExercise tag\n";
            continue;
        }
        MenuExercise::MenuEvent event;
        event.action = child.attribute("action").as_string();
        event.argument = child.attribute("argument").as_string();
        event.checked = child.attribute("checked").as_string();
        event.pressed = child.attribute("pressed").as_string();
        event.prompt = child.attribute("prompt").as_string();
        events.push_back(event);
    }
    return Record(
        std::make_shared<MenuExercise>(m_core, c.prompt, c.explanation, c.points, events));
}

LearningModule::ExerciseInfo
LearningModuleLoader::ParseMeshSelectionExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    return Record(std::make_shared<MeshSelectionExercise>(
        m_core, c.prompt, c.explanation, c.points, node.attribute("name").as_string(),
        node.attribute("projectName").as_string()));
}

LearningModule::ExerciseInfo
LearningModuleLoader::ParseControllerExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    std::vector<ControllerExercise::ButtonEvent> events;
    for (const pugi::xml_node& child : node.children())
    {
        if (std::string_view(child.name()) != "button")
        {
            m_errorMessage +=
                std::string("  ") + child.name() + " is not a recognized ControllerExercise tag\n";
            continue;
        }
        const std::string value = child.attribute("value").as_string();
        const std::optional<Qe::VR::IController::Button> button = ButtonNamed(value);
        if (!button)
        {
            m_errorMessage += "  " + value + " is not a recognized button\n";
            continue;
        }
        ControllerExercise::ButtonEvent event(*button);
        event.isTouched = std::string_view(child.attribute("action").as_string()) != "untouch";
        events.push_back(event);
    }
    return Record(
        std::make_shared<ControllerExercise>(m_core, c.prompt, c.explanation, c.points, events));
}

LearningModule::ExerciseInfo
LearningModuleLoader::ParseToolSelectionExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    std::string first;
    std::string second;
    for (const pugi::xml_node& child : node.children())
    {
        if (std::string_view(child.name()) != "tool")
        {
            m_errorMessage += std::string("  ") + child.name() +
                              " is not a recognized ToolSelectionExercise tag\n";
            continue;
        }
        const std::string value = child.attribute("value").as_string();
        if (value.empty())
            m_errorMessage += "The tool name entered is empty\n";
        (first.empty() ? first : second) = value;
    }
    if (first.empty())
    {
        m_errorMessage += "No valid tool found\n";
        return {};
    }
    return Record(std::make_shared<ToolSelectionExercise>(m_core, c.prompt, c.explanation, c.points,
                                                          first, second));
}

LearningModule::ExerciseInfo
LearningModuleLoader::ParseLabelDraggingExercise(const pugi::xml_node& node)
{
    const Common c = ReadCommon(node);
    std::vector<std::string> texts;
    std::vector<glm::vec3> positions;
    std::vector<float> sizes;
    for (const pugi::xml_node& child : node.children())
    {
        if (std::string_view(child.name()) != "label")
        {
            m_errorMessage += std::string("  ") + child.name() +
                              " is not a recognized LabelDraggingExercise tag\n";
            continue;
        }
        const std::string value = child.attribute("value").as_string();
        if (value.empty())
            m_errorMessage += " The label name entered is empty\n";
        if (std::find(texts.begin(), texts.end(), value) != texts.end())
        {
            m_errorMessage += " The label " + value + " is already in the list\n";
            return {};
        }
        texts.push_back(value);
        positions.emplace_back(child.attribute("x").as_float(), child.attribute("y").as_float(),
                               child.attribute("z").as_float());
        const float size = child.attribute("size").as_float();
        sizes.push_back(size == 0.0f ? 1.0f : size);
    }
    if (texts.empty())
    {
        m_errorMessage += " No valid labels found\n";
        return {};
    }
    return Record(std::make_shared<LabelDraggingExercise>(
        m_core, c.prompt, c.explanation, static_cast<int32_t>(texts.size()),
        node.attribute("projectName").as_string(), texts, positions, sizes));
}
