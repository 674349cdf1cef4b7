#include "ui/commands.h"

#include <algorithm>
#include <array>

namespace lorix {

namespace {

constexpr std::array<CommandSpec, 19> kCommands{{
    {kCmdFingerprintFile, "&Fingerprint file", "Fingerprints input from file\nFingerprints input from file",
     IdleRule::OnlyWhenIdle},
    {kCmdFingerprintFileList, "Fingerprint files &list",
     "Fingerprints input from files list\nFingerprints input from files list", IdleRule::OnlyWhenIdle},
    {kCmdUareUScanner, "&U.are.U scanner",
     "Fingerprints input from U.are.U scanner\nFingerprints input from U.are.U scanner", IdleRule::OnlyWhenIdle},
    {kCmdCompaqScanner, "&Compaq scanner",
     "Fingerprints input from Compaq scanner\nFingerprints input from Compaq scanner", IdleRule::OnlyWhenIdle},
    {kCmdFileListNew, "&New file list", "Creates file list for recognition or enrollment\nCreate File list",
     IdleRule::OnlyWhenIdle},
    {kCmdFileListView, "&View file list", "", IdleRule::OnlyWhenIdle},
    {kCmdSettings, "&Settings", "Lorix demonstration settings\nSettings", IdleRule::OnlyWhenIdle},
    {kCmdEmptyDatabase, "&Empty database", "", IdleRule::OnlyWhenIdle},
    {kCmdClearLog, "Clear &Log Window", "Clears Log window\nClear Log Window", IdleRule::OnlyWhenIdle},
    {kCmdCopyLog, "Copy LogWindow to clipboard", "", IdleRule::OnlyWhenIdle},
    {kCmdStopOperation, "&Stop operation", "Stops long recognition or enrollmen operation\nStops operation",
     IdleRule::OnlyDuringRun},
    {kCmdZoomIn, "Zoom &In", "Zooms in\nZoom In", IdleRule::Always},
    {kCmdZoomOut, "Zoom &Out", "Zooms out\nZoom Out", IdleRule::Always},
    {kCmdExtractionStages, "&Extraction stages",
     "Shows the stages of the last extraction of the current picture\nExtraction stages", IdleRule::Always},
    {kCmdAbout, "&About Lorix...", "Display program information, version number and copyright\nAbout",
     IdleRule::OnlyWhenIdle},
    {kCmdFileOpen, "", "", IdleRule::OnlyWhenIdle},
    {kCmdExit, "E&xit", "Quit the application\nExit", IdleRule::Always},
    {kCmdViewToolbar, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", IdleRule::Always},
    {kCmdViewStatusBar, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", IdleRule::Always},
}};

constexpr std::array<int, 9> kInputItems{
    kCmdFingerprintFile, kCmdFingerprintFileList, kCmdUareUScanner, kCmdCompaqScanner, kSeparator,
    kCmdFileListNew,     kCmdFileListView,        kSeparator,       kCmdExit};
constexpr std::array<int, 7> kServiceItems{kCmdSettings, kSeparator, kCmdEmptyDatabase, kCmdClearLog,
                                           kCmdCopyLog,  kSeparator, kCmdStopOperation};
constexpr std::array<int, 7> kViewItems{kCmdViewToolbar, kCmdViewStatusBar, kSeparator,          kCmdZoomIn,
                                        kCmdZoomOut,     kSeparator,        kCmdExtractionStages};

const std::array<MenuPopup, 3> kPopups{{
    {"Fingerprints input", kInputItems},
    {"Service", kServiceItems},
    {"View", kViewItems},
}};

constexpr std::array<int, 15> kToolbar{kCmdFingerprintFile,
                                       kCmdFingerprintFileList,
                                       kCmdCompaqScanner,
                                       kCmdUareUScanner,
                                       kCmdStopOperation,
                                       kSeparator,
                                       kCmdFileListNew,
                                       kCmdClearLog,
                                       kCmdSettings,
                                       kSeparator,
                                       kCmdZoomIn,
                                       kCmdZoomOut,
                                       kCmdExtractionStages,
                                       kSeparator,
                                       kCmdAbout};

}  // namespace

std::span<const CommandSpec> commandTable() { return kCommands; }

const CommandSpec* findCommand(int id) {
    const auto* it =
        std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandSpec& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::string_view commandPrompt(const CommandSpec& command) {
    return command.prompt.substr(0, command.prompt.find('\n'));
}

std::string_view commandToolTip(const CommandSpec& command) {
    size_t newline = command.prompt.find('\n');
    return newline == std::string_view::npos ? std::string_view{} : command.prompt.substr(newline + 1);
}

std::span<const MenuPopup> menuPopups() { return kPopups; }
std::span<const int> toolbarButtons() { return kToolbar; }

}  // namespace lorix
