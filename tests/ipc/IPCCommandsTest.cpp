#include "FakeIPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace IPCTest;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(IPCCommands, EveryCodeOfTheTableMakesACommandAndNoOtherDoes)
{
    FakeIPCServices services;
    for (uint32_t code = 0; code <= 13; ++code)
        EXPECT_NE(CreateIPCCommand(code, &services), nullptr) << code;
    for (uint32_t code : {14u, 255u, 0x80000000u, 0xffffffffu})
        EXPECT_EQ(CreateIPCCommand(code, &services), nullptr) << code;
}

TEST(IPCCommands, FieldsSplitAtEverySeparatorAndTheLastByteIsDropped)
{
    EXPECT_EQ(IPCArguments::Text("abc", 3), "ab");
    EXPECT_EQ(IPCArguments::Text(nullptr, 0), "");
    EXPECT_EQ(IPCArguments::Split("a\t\tb", '\t'), (Lines{"a", "", "b"}));
    EXPECT_EQ(IPCArguments::Split("", '\t'), (Lines{""}));
    EXPECT_EQ(IPCArguments::Split("a b ", ' '), (Lines{"a", "b", ""}));
}

TEST(IPCCommands, ResponsesLeaveInOrderAndFinishOnlyWhenDrained)
{
    FakeIPCServices services;
    std::shared_ptr<IPCCommand> command =
        CreateIPCCommand(static_cast<uint32_t>(IPCCommandType::ShootConfetti), &services);
    command->AddResponse("first");
    const std::string bytes = Arguments("3");
    command->Execute(bytes.data(), bytes.size());
    ASSERT_TRUE(IPCArguments::WaitUntil([&] { return services.bursts == 3; }, 1ms, 5s, {}));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(command->IsFinished()); // finished, but its lines are still queued
    EXPECT_EQ(command->PopResponse(), "first");
    ASSERT_TRUE(IPCArguments::WaitUntil([&] { return command->HasResponse(); }, 1ms, 5s, {}));
    EXPECT_EQ(command->PopResponse(), "Shooting confetti.");
    EXPECT_TRUE(command->IsFinished());
}

TEST(IPCCommands, ConfettiCountsAreClampedAndOnlyDigitsAccepted)
{
    const struct
    {
        const char* text;
        int bursts;
    } cases[] = {{"0", 1},
                 {"1", 1},
                 {"2", 2},
                 {"49", 49},
                 {"50", 50},
                 {"1000", 50},
                 {"99999999999999999999999", 50},
                 {"7\tignored", 7}};
    for (const auto& c : cases)
    {
        FakeIPCServices services;
        EXPECT_EQ(RunCommand(services, IPCCommandType::ShootConfetti, Arguments(c.text)),
                  Lines{"Shooting confetti."})
            << c.text;
        EXPECT_EQ(services.bursts, c.bursts) << c.text;
    }
    for (const char* text : {"-3", "2.5", "", " 4", "4 ", "x"})
    {
        FakeIPCServices services;
        EXPECT_EQ(RunCommand(services, IPCCommandType::ShootConfetti, Arguments(text)),
                  Lines{"Invalid argument for shooting confetti."})
            << text;
        EXPECT_EQ(services.bursts, 0);
    }
}

TEST(IPCCommands, AMessageReachesTheHudWithCarriageReturnsBeforeLineFeeds)
{
    FakeIPCServices services;
    EXPECT_EQ(RunCommand(services, IPCCommandType::DisplayMessage, Arguments("first\nsecond\n")),
              Lines{"Message displayed."});
    EXPECT_EQ(services.Calls(), Lines{"hud first\r\nsecond\r\n"});
}

TEST(IPCCommands, CellFinderChecksItsArgumentsInOrder)
{
    const struct
    {
        const char* text;
        int channels;
        const char* reply;
        float storedSize; // 0: nothing stored
    } cases[] = {
        {"12 2", 2, "veFind finished.", 12},
        {"12 3", 2, "Project does not contain specified channel.", 12},
        {"12 5", 8, "Channel number must be between 1 and 4.", 12},
        {"12 0", 2, "Channel number must be between 1 and 4.", 12},
        {"0 1", 2, "Channel diameter must be between 1 and 200.", 0},
        {"201 1", 2, "Channel diameter must be between 1 and 200.", 0},
        {"12 1", -1, "Project must be open to run veFind.", 12},
        {"a 1", 2, "Invalid argument for running veFind; arguments must be positive integers.", 0},
        {"12", 2, "Invalid argument for running veFind; arguments must be positive integers.", 0},
        {"12 -1", 2, "Invalid argument for running veFind; arguments must be positive integers.",
         0},
    };
    for (const auto& c : cases)
    {
        FakeIPCServices services;
        services.channels = c.channels;
        EXPECT_EQ(RunCommand(services, IPCCommandType::FindCells, Arguments(c.text)),
                  Lines{c.reply})
            << c.text;
        EXPECT_EQ(services.cellSize, c.storedSize) << c.text;
    }
    FakeIPCServices services;
    services.channels = 2;
    RunCommand(services, IPCCommandType::FindCells, Arguments("12 2"));
    EXPECT_EQ(services.Calls(), (Lines{"prepare", "find cells 1", "mask preview"}));
}

TEST(IPCCommands, LogInNeedsTwoFieldsAndStoresTheAdminIdWhateverTheResult)
{
    FakeIPCServices services;
    EXPECT_EQ(RunCommand(services, IPCCommandType::LogInWithToken, Arguments("good user")),
              Lines{"Authentication has succeeded."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::LogInWithToken, Arguments("bad user admin7")),
              Lines{"Authentication has failed."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::LogInWithToken, Arguments("good  user")),
              Lines{"Authentication has succeeded."}); // an empty identifier, "user" the admin id
    for (const char* text : {"", "onlytoken"})
        EXPECT_EQ(RunCommand(services, IPCCommandType::LogInWithToken, Arguments(text)),
                  Lines{"Authentication has failed."})
            << text;
    EXPECT_EQ(services.Calls(),
              (Lines{"login user", "login user", "admin admin7", "login ", "admin user"}));
}

TEST(IPCCommands, JoinRefusesUnknownRoomsAndOtherVersionsAndLeavesWithASpace)
{
    FakeIPCServices services;
    // As the directory answers: the room without its code, which the server asks for.
    ServerInfo room;
    room.name = "Room";
    room.procHash = "hash";
    services.rooms["abc123"] = room;
    ServerInfo old = room;
    old.procHash = "other";
    services.rooms["old123"] = old;

    EXPECT_EQ(RunCommand(services, IPCCommandType::JoinByAccessCode, Arguments("zzz999")),
              Lines{"Could not find a server with access code: zzz999"});
    EXPECT_EQ(RunCommand(services, IPCCommandType::JoinByAccessCode, Arguments("old123")),
              Lines{"This version of Veltrin is not compatible with the selected server."});
    EXPECT_FALSE(services.connected);
    EXPECT_EQ(RunCommand(services, IPCCommandType::JoinByAccessCode, Arguments("abc123\tmore")),
              Lines{"Connecting to the selected server."});
    EXPECT_TRUE(services.connected);
    // A refused code leaves the connection as it was.
    EXPECT_EQ(RunCommand(services, IPCCommandType::JoinByAccessCode, Arguments("zzz999")),
              Lines{"Could not find a server with access code: zzz999"});
    EXPECT_TRUE(services.connected);
    EXPECT_EQ(RunCommand(services, IPCCommandType::JoinByAccessCode, Arguments(" ")),
              Lines{"Disconnecting from multiplayer server."});
    EXPECT_FALSE(services.connected);
    EXPECT_EQ(services.Calls(), (Lines{"find zzz999", "find old123", "find abc123", "join abc123",
                                       "find zzz999", "leave"}));
    EXPECT_FALSE(services.sessionOffMainThread);
}

TEST(IPCCommands, PlayStopsWhatPlaysAndASpaceOnlyStops)
{
    FakeIPCServices services;
    services.presentations = {"tour", "broken"};
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments("missing")),
              Lines{"No presentation named missing was found."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments(" ")), Lines{});
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments("tour\tx")),
              Lines{"Started playing presentation tour"});
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments("tour")),
              (Lines{"The current presentation is stopped.", "Started playing presentation tour"}));
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments(" ")),
              Lines{"The current presentation is stopped."});
    services.playable = false;
    EXPECT_EQ(RunCommand(services, IPCCommandType::PlayPresentation, Arguments("broken")),
              Lines{"Failed to play broken"});
}

TEST(IPCCommands, RecordingAnswersOnceTheCaptureHasEndedOrAtItsLimit)
{
    FakeIPCServices services;
    services.presentations = {"tour"};
    EXPECT_EQ(RunCommand(services, IPCCommandType::RecordPresentationVideo, Arguments("tour ")),
              Lines{"No presentation named tour  was found."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::RecordPresentationVideo, Arguments("tour")),
              Lines{"Finished recording presentation: tour."});
    EXPECT_FALSE(services.capturing);
    EXPECT_EQ(services.Calls(), (Lines{"stop", "close", "play tour", "record tour"}));

    FakeIPCServices failing;
    failing.presentations = {"tour"};
    failing.playable = false;
    EXPECT_EQ(RunCommand(failing, IPCCommandType::RecordPresentationVideo, Arguments("tour")),
              Lines{"Failed to record tour."});

    FakeIPCServices endless;
    endless.presentations = {"tour"};
    endless.recordingMs = 800;
    endless.limits[IPCServices::Wait::Recording] = 300ms;
    EXPECT_EQ(RunCommand(endless, IPCCommandType::RecordPresentationVideo, Arguments("tour")),
              Lines{"Recording of presentation tour did not finish in time."});
}

TEST(IPCCommands, OpenChecksTheLibraryAndWaitsForTheProjectWithALimit)
{
    FakeIPCServices services;
    services.library["brain"] = {};
    services.library["cells"] = {};
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("nothing")),
              Lines{"No project named nothing was found."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain\tnothing")),
              Lines{"No project named nothing was found."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain")),
              Lines{"Opened project brain."});
    EXPECT_EQ(services.restoredCard, (std::pair<std::string, std::string>{"brain", ""}));
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain\tcells")),
              Lines{"Opened project brain and project cells."});
    EXPECT_EQ(services.restoredCard, (std::pair<std::string, std::string>{"brain", "cells"}));

    services.bound = "brain";
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain")),
              Lines{"Project is already open."});
    services.bound = "other";
    services.attached = "cells";
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain\tcells")),
              Lines{"Project is already open."});
    EXPECT_EQ(services.cardsRestored, 2);

    services.attached.clear();
    services.projectOpens = false;
    services.limits[IPCServices::Wait::ProjectOpen] = 200ms;
    EXPECT_EQ(RunCommand(services, IPCCommandType::OpenProject, Arguments("brain")),
              Lines{"Project brain did not open in time."});
}

TEST(IPCCommands, RefreshDispatchesTheMenuEventOnlyOverTheMainMenuAndCloseResets)
{
    FakeIPCServices services;
    EXPECT_EQ(RunCommand(services, IPCCommandType::RefreshLists, ""),
              Lines{"Refreshed project and presentation list."});
    services.mainMenu = true;
    RunCommand(services, IPCCommandType::RefreshLists, "");
    EXPECT_EQ(RunCommand(services, IPCCommandType::CloseProjects, ""),
              Lines{"Closed opened projects."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::ShutDown, ""),
              Lines{"Veltrin is shutting down."});
    EXPECT_EQ(services.Calls(),
              (Lines{"projects", "presentations", "projects", "presentations",
                     "event mm_refresh_scroll_items", "close", "close application"}));
}

TEST(IPCCommands, RenderSettingsRoundTripThroughTheirFileAndNothingElseIsOverwritten)
{
    VeTest::TempDir dir;
    const std::string file = (dir / "look.settings").string();
    FakeIPCServices services;
    services.schemes["uBrightness"] = "0.25000";
    services.schemes["uContrast"] = "1.50000";
    EXPECT_EQ(RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments(file)),
              Lines{"Exported shader settings to \"" + file + "\"."});
    const std::string bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 4u);
    const uint32_t n = uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 |
                       uint32_t(uint8_t(bytes[3])) << 24;
    EXPECT_EQ(n, bytes.size() - 4);
    EXPECT_EQ(bytes.back(), '\n');

    const Json::Value exported = services.schemes;
    services.schemes = Json::Value();
    EXPECT_EQ(RunCommand(services, IPCCommandType::ImportShaderSettings, Arguments(file)),
              Lines{"Loaded shader settings from \"" + file + "\"."});
    EXPECT_EQ(services.schemes, exported);
    // Over its own kind of file again.
    EXPECT_EQ(RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments(file)),
              Lines{"Exported shader settings to \"" + file + "\"."});

    // A file that is not a settings file is never written over.
    const std::string other = (dir / "notes.txt").string();
    WriteAll(other, "keep me");
    EXPECT_EQ(RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments(other)),
              Lines{"Could not open file \"" + other + "\" for writing."});
    EXPECT_EQ(ReadAll(other), "keep me");
    const std::string folder = dir.Path().string();
    EXPECT_EQ(RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments(folder)),
              Lines{"Could not open file \"" + folder + "\" for writing."});
    EXPECT_EQ(
        RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments(folder + "/no/such")),
        Lines{"Could not open file \"" + folder + "/no/such\" for writing."});
}

TEST(IPCCommands, SettingsFilesShorterThanTheirPrefixAreRefusedNotRead)
{
    VeTest::TempDir dir;
    FakeIPCServices services;
    services.schemes["kept"] = "1";
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"plain.json", "{\"uBrightness\": \"0.5\"}"},
                 {"short", std::string("\x10\0\0\0{}", 6)},
                 {"negative", std::string("\xff\xff\xff\xff{}", 6)},
                 {"tiny", "ab"}};
    for (const auto& c : cases)
    {
        const std::string path = (dir / c.name).string();
        WriteAll(path, c.bytes);
        EXPECT_EQ(RunCommand(services, IPCCommandType::ImportShaderSettings, Arguments(path)),
                  Lines{"Could not open shader settings JSON file at \"" + path + "\"."})
            << c.name;
    }
    EXPECT_EQ(
        RunCommand(services, IPCCommandType::ImportShaderSettings, Arguments("/no/such/file")),
        Lines{"Could not open shader settings JSON file at \"/no/such/file\"."});
    EXPECT_EQ(services.schemes["kept"].asString(), "1");

    services.voxelProject = false;
    EXPECT_EQ(RunCommand(services, IPCCommandType::ImportShaderSettings, Arguments("x")),
              Lines{"Cannot import shader settings because no project is open."});
    EXPECT_EQ(RunCommand(services, IPCCommandType::ExportShaderSettings, Arguments("x")),
              Lines{"Cannot export shader settings because no project is open."});
}
