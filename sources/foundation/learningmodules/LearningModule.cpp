#include "foundation/learningmodules/LearningModule.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModuleFile.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>

// The bodies of the exercise records, kind by kind; a friend of the exercises, since the
// file holds fields the kinds keep to themselves.
class ExerciseBodies
{
public:
    using Serialiser = QeSerialisation::Serialiser;

    static void ReadTexts(Serialiser& s, std::vector<std::string>& texts, const char* what)
    {
        const size_t count = QeSerialisation::ReadBoundedCount(s, 4, what);
        texts.assign(count, std::string());
        for (std::string& text : texts)
            s.Read(text);
    }

    static void WriteTexts(Serialiser& s, const std::vector<std::string>& texts)
    {
        s.WriteInt(int32_t(texts.size()));
        for (const std::string& text : texts)
            QeSerialisation::Serialise(s, const_cast<std::string&>(text));
    }

    static void WriteText(Serialiser& s, const std::string& text)
    {
        QeSerialisation::Serialise(s, const_cast<std::string&>(text));
    }

    // Prompt, explanation and points: the common start of most bodies.
    static void ReadCommon(Serialiser& s, IExercise& e)
    {
        s.Read(e.m_prompt);
        s.Read(e.m_explanation);
        s.ReadInt(e.m_possiblePoints);
    }

    static void WriteCommon(Serialiser& s, IExercise& e)
    {
        WriteText(s, e.m_prompt);
        WriteText(s, e.m_explanation);
        s.WriteInt(e.m_possiblePoints);
    }

    static void Body(Serialiser& s, MenuExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            ReadCommon(s, e);
            const size_t count = QeSerialisation::ReadBoundedCount(s, 20, "menu events");
            e.m_events.assign(count, MenuExercise::MenuEvent());
            for (MenuExercise::MenuEvent& event : e.m_events)
            {
                s.Read(event.action);
                s.Read(event.argument);
                s.Read(event.checked);
                s.Read(event.pressed);
                s.Read(event.prompt);
            }
            return;
        }
        s.WriteInt(e.m_version);
        WriteCommon(s, e);
        s.WriteInt(int32_t(e.m_events.size()));
        for (const MenuExercise::MenuEvent& event : e.m_events)
            for (const std::string* text :
                 {&event.action, &event.argument, &event.checked, &event.pressed, &event.prompt})
                WriteText(s, *text);
    }

    static void Body(Serialiser& s, MultipleChoiceExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            s.Read(e.m_prompt);
            s.Read(e.m_explanation);
            ReadTexts(s, e.m_options, "answer options");
            if (e.m_version >= 2)
                s.ReadInt(e.m_possiblePoints);
            else
                e.m_possiblePoints = 1;
            s.Read(e.m_answer);
            return;
        }
        s.WriteInt(e.m_version);
        WriteText(s, e.m_prompt);
        WriteText(s, e.m_explanation);
        WriteTexts(s, e.m_options);
        if (e.m_version >= 2)
            s.WriteInt(e.m_possiblePoints);
        WriteText(s, e.m_answer);
    }

    static void Body(Serialiser& s, ControllerExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            s.Read(e.m_prompt);
            s.ReadInt(e.m_possiblePoints);
            s.Read(e.m_explanation);
            const size_t count = QeSerialisation::ReadBoundedCount(s, 9, "button events");
            e.m_buttonEvents.assign(count, ControllerExercise::ButtonEvent());
            for (ControllerExercise::ButtonEvent& event : e.m_buttonEvents)
            {
                int32_t button = 0;
                s.ReadInt(event.version);
                s.ReadInt(button);
                s.ReadBool(event.isTouched);
                event.button = Qe::VR::IController::Button(button);
            }
            return;
        }
        s.WriteInt(e.m_version);
        WriteText(s, e.m_prompt);
        s.WriteInt(e.m_possiblePoints);
        WriteText(s, e.m_explanation);
        s.WriteInt(int32_t(e.m_buttonEvents.size()));
        for (const ControllerExercise::ButtonEvent& event : e.m_buttonEvents)
        {
            s.WriteInt(event.version);
            s.WriteInt(int32_t(event.button));
            s.WriteBool(event.isTouched);
        }
    }

    // The prompt body, which the voice exercise shares.
    static void Body(Serialiser& s, PromptExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            ReadCommon(s, e);
            return;
        }
        s.WriteInt(e.m_version);
        WriteCommon(s, e);
    }

    static void Body(Serialiser& s, MeshSelectionExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            ReadCommon(s, e);
            s.Read(e.m_meshName);
            if (e.m_version >= 2)
                s.Read(e.m_projectName);
            return;
        }
        s.WriteInt(e.m_version);
        WriteCommon(s, e);
        WriteText(s, e.m_meshName);
        if (e.m_version >= 2)
            WriteText(s, e.m_projectName);
    }

    static void Body(Serialiser& s, ToolSelectionExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            s.Read(e.m_prompt);
            s.Read(e.m_tool1);
            s.Read(e.m_tool2);
            return;
        }
        s.WriteInt(e.m_version);
        WriteText(s, e.m_prompt);
        WriteText(s, e.m_tool1);
        WriteText(s, e.m_tool2);
    }

    static void Body(Serialiser& s, LabelDraggingExercise& e)
    {
        if (s.m_reading)
        {
            s.ReadInt(e.m_version);
            ReadCommon(s, e);
            ReadTexts(s, e.m_labelTexts, "label texts");
            e.m_labelPositions.assign(QeSerialisation::ReadBoundedCount(s, 12, "label positions"),
                                      glm::vec3(0.0f));
            for (glm::vec3& position : e.m_labelPositions)
            {
                s.ReadFloat(position.x);
                s.ReadFloat(position.y);
                s.ReadFloat(position.z);
            }
            e.m_labelSizes.assign(QeSerialisation::ReadBoundedCount(s, 4, "label sizes"), 0.0f);
            for (float& size : e.m_labelSizes)
                s.ReadFloat(size);
            if (e.m_version >= 2)
                s.Read(e.m_projectName);
            return;
        }
        s.WriteInt(e.m_version);
        WriteCommon(s, e);
        WriteTexts(s, e.m_labelTexts);
        s.WriteInt(int32_t(e.m_labelPositions.size()));
        for (const glm::vec3& position : e.m_labelPositions)
        {
            s.WriteFloat(position.x);
            s.WriteFloat(position.y);
            s.WriteFloat(position.z);
        }
        s.WriteInt(int32_t(e.m_labelSizes.size()));
        for (float size : e.m_labelSizes)
            s.WriteFloat(size);
        if (e.m_version >= 2)
            WriteText(s, e.m_projectName);
    }

    // The body of the exercise by its type code; false for a code that names no kind.
    static bool AnyBody(Serialiser& s, int32_t type, IExercise& e)
    {
        switch (type)
        {
        case IExercise::Menu:
            Body(s, static_cast<MenuExercise&>(e));
            return true;
        case IExercise::MultipleChoice:
            Body(s, static_cast<MultipleChoiceExercise&>(e));
            return true;
        case IExercise::Controller:
            Body(s, static_cast<ControllerExercise&>(e));
            return true;
        case IExercise::Prompt:
        case IExercise::Voice:
            Body(s, static_cast<PromptExercise&>(e));
            return true;
        case IExercise::MeshSelection:
            Body(s, static_cast<MeshSelectionExercise&>(e));
            return true;
        case IExercise::ToolSelection:
            Body(s, static_cast<ToolSelectionExercise&>(e));
            return true;
        case IExercise::LabelDragging:
            Body(s, static_cast<LabelDraggingExercise&>(e));
            return true;
        default:
            return false;
        }
    }

    static void ReadModule(Serialiser& s, LearningModule& module)
    {
        s.ReadInt(module.m_version);
        s.Read(module.m_name);
        // A record is at least its version, its type and the shortest body.
        const size_t count = QeSerialisation::ReadBoundedCount(s, 24, "exercises");
        module.m_exercises.clear();
        module.m_exercises.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            module.m_exercises.emplace_back();
            QeSerialisation::ReadExerciseInfo(s, module.m_exercises.back());
        }
    }

    static void WriteModule(Serialiser& s, const LearningModule& module)
    {
        s.WriteInt(module.m_version);
        WriteText(s, module.m_name);
        s.WriteInt(int32_t(module.m_exercises.size()));
        for (const LearningModule::ExerciseInfo& info : module.m_exercises)
            QeSerialisation::WriteExerciseInfo(s, info);
    }
};

namespace QeSerialisation
{
size_t BytesLeft(const Serialiser& s)
{
    const size_t size = s.m_file.GetSize();
    const size_t position = s.m_file.Tell();
    return position < size ? size - position : 0;
}

size_t ReadBoundedCount(Serialiser& s, size_t minimumItemBytes, const char* what)
{
    int32_t count = 0;
    s.ReadInt(count);
    if (count < 0)
        throw std::runtime_error(std::string("Damaged file: negative count of ") + what);
    if (minimumItemBytes > 0 && size_t(count) > BytesLeft(s) / minimumItemBytes)
        throw std::runtime_error(std::string("Damaged file: more ") + what +
                                 " than the file holds");
    return size_t(count);
}

void ReadExerciseInfo(Serialiser& s, LearningModule::ExerciseInfo& info)
{
    s.ReadInt(info.version);
    s.ReadInt(info.type);
    IExercisePtr exercise = CreateExercise(info.type);
    // The body's length is not stored: after an unknown kind nothing more can be found.
    if (!exercise)
        throw std::runtime_error("Attempted to read invalid exercise type " +
                                 std::to_string(info.type));
    ExerciseBodies::AnyBody(s, info.type, *exercise);
    info.exercise = std::move(exercise);
}

void WriteExerciseInfo(Serialiser& s, const LearningModule::ExerciseInfo& info)
{
    // Refused before anything of the record is written, so no unreadable file results.
    if (!info.exercise)
        throw std::runtime_error("Attempted to write an exercise record without an exercise");
    if (info.exercise->GetExerciseType() != info.type || !CreateExercise(info.type))
        throw std::runtime_error("Attempted to write invalid exercise type " +
                                 std::to_string(info.type));
    s.WriteInt(info.version);
    s.WriteInt(info.type);
    ExerciseBodies::AnyBody(s, info.type, *info.exercise);
}

void ReadLearningModule(Serialiser& s, LearningModule& module)
{
    ExerciseBodies::ReadModule(s, module);
}

void WriteLearningModule(Serialiser& s, const LearningModule& module)
{
    ExerciseBodies::WriteModule(s, module);
}

void ReadLearningModuleList(Serialiser& s, std::vector<LearningModule>& modules)
{
    const size_t count = ReadBoundedCount(s, 12, "learning modules");
    modules.clear();
    modules.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        modules.emplace_back();
        ReadLearningModule(s, modules.back());
    }
}

void WriteLearningModuleList(Serialiser& s, const std::vector<LearningModule>& modules)
{
    s.WriteInt(int32_t(modules.size()));
    for (const LearningModule& module : modules)
        WriteLearningModule(s, module);
}
} // namespace QeSerialisation

std::vector<MultipleChoiceExercise*> LearningModule::GetMultipleChoiceExercises() const
{
    std::vector<MultipleChoiceExercise*> found;
    for (const ExerciseInfo& info : m_exercises)
        if (info.type == IExercise::MultipleChoice && info.exercise &&
            info.exercise->GetExerciseType() == IExercise::MultipleChoice)
            found.push_back(static_cast<MultipleChoiceExercise*>(info.exercise.get()));
    return found;
}

std::vector<std::string> LearningModule::GetProjectNames() const
{
    std::set<std::string> names;
    for (const ExerciseInfo& info : m_exercises)
        if (info.exercise && info.exercise->RequiresProject() &&
            !info.exercise->GetProjectName().empty())
            names.insert(info.exercise->GetProjectName());
    return std::vector<std::string>(names.begin(), names.end());
}

void ReadLearningModule(Qe::FileHandle file, LearningModule& module)
{
    QeSerialisation::Serialiser s(std::move(file), false);
    QeSerialisation::ReadLearningModule(s, module);
}

void WriteLearningModule(const LearningModule& module, Qe::FileHandle file)
{
    QeSerialisation::Serialiser s(std::move(file), true);
    QeSerialisation::WriteLearningModule(s, module);
}

std::string EncodeLearningModule(const LearningModule& module)
{
    Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(), "");
    WriteLearningModule(module, memory);
    return std::string(memory.GetPointerConst(), memory.GetSize());
}

bool LearningModule::WriteFile(const std::filesystem::path& path) const
{
    std::string bytes;
    try
    {
        bytes = EncodeLearningModule(*this);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("Cannot write the learning module %s: %s", m_name.c_str(), e.what());
        return false;
    }
    const std::filesystem::path target =
        Qe::FileSystem::GetAbsolutePath(path, Qe::Location::ProgramData);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (Ve::Status written =
            Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), bytes);
        !written)
    {
        VE_LOG_ERROR("Cannot write %s: %s", target.c_str(), written.Reason().c_str());
        return false;
    }
    Qe::FileSystem::GrantAllUsersFilePermission(target);
    return true;
}

std::filesystem::path LearningModule::WriteFile(const std::string& name) const
{
    const std::filesystem::path path =
        std::filesystem::path("narration") / (LibraryIndexFile::SafeName(name) + ".vea");
    return WriteFile(path) ? path : std::filesystem::path();
}
