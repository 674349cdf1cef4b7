// The window's commands: identifiers, menu texts and prompts, and the order of the menus and the
// toolbar. The prompt string holds the status-bar prompt and the tooltip, split at the newline.
#pragma once

#include <span>
#include <string_view>

namespace lorix {

enum CommandId : int {
    kCmdFileListNew = 32776,
    kCmdFileListView = 32777,
    kCmdEmptyDatabase = 32779,
    kCmdClearLog = 32780,
    kCmdZoomIn = 32781,
    kCmdZoomOut = 32782,
    kCmdCopyLog = 32786,
    kCmdSettings = 32788,
    kCmdFingerprintFile = 32789,
    kCmdUareUScanner = 32790,
    kCmdCompaqScanner = 32791,
    kCmdStopOperation = 32794,
    kCmdFingerprintFileList = 32795,
    kCmdExtractionStages = 32796,
    kCmdFileOpen = 57601,  // the framework's Open: same as Fingerprint file
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdViewToolbar = 59392,
    kCmdViewStatusBar = 59393,
};

// How a command behaves while a run is under way.
enum class IdleRule {
    OnlyWhenIdle,   // refused while a run is under way
    OnlyDuringRun,  // Stop operation: acts only while a run is under way
    Always,         // zoom, exit, the bar toggles and the stage viewer
};

struct CommandSpec {
    int id;
    std::string_view menuText;  // empty: not in the menu
    std::string_view prompt;    // "status prompt\ntooltip"; empty: none
    IdleRule idleRule;
};

// Every command of the window, in the order of the table.
std::span<const CommandSpec> commandTable();
// The row of id, or nullptr.
const CommandSpec* findCommand(int id);

// The status-bar prompt and the tooltip: the two halves of the prompt string.
std::string_view commandPrompt(const CommandSpec& command);
std::string_view commandToolTip(const CommandSpec& command);

// 0 stands for a separator in the menu popups and for a gap in the toolbar.
inline constexpr int kSeparator = 0;

struct MenuPopup {
    std::string_view title;
    std::span<const int> items;
};

// The three popups, in order; the top-level item "&About Lorix..." follows them.
std::span<const MenuPopup> menuPopups();
// The toolbar buttons, in order.
std::span<const int> toolbarButtons();

}  // namespace lorix
