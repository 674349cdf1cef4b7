// The user-interface port for a terminal: the log on standard output as the window's log shows
// it, boxes and the record name dialog answered by options or at the prompt.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ui_port.h"

namespace lorix::cli {

struct TerminalOptions {
    bool similarity = false;                // print the similarity list lines
    std::optional<bool> answer;             // the answer to Yes/No boxes (--yes / --no)
    std::optional<std::string> recordName;  // the record name dialog's result (--name)
    bool interactive = false;               // standard input is a terminal: ask there
    bool colour = false;                    // standard output is a terminal: colour lines
};

class TerminalUi : public UiPort, public LogSink, public SimilarityList {
public:
    explicit TerminalUi(TerminalOptions options);

    LogSink* logSink() override { return this; }
    SimilarityList* similarityList() override { return options_.similarity ? this : nullptr; }
    MessageAnswer messageBox(std::string_view text, std::string_view title, MessageButtons buttons,
                             MessageIcon icon) override;
    std::string recordNameDialog(const std::string& preset) override;
    void runProgress(int item, int count) override;
    // On standard error as "lorix-cli: TEXT"; a problem of the run.
    void reportProblem(std::string_view text) override;
    // A notice is a problem of the run (a scan that must be repeated).
    void showNotice(std::string_view title, std::string_view text, int lifetimeMs) override;

    void appendLog(std::string_view text, const Rgb* colour) override;
    void clearLines() override {}
    void addLine(std::string_view line) override;
    void setColumnWidthChars(int) override {}

    // Problems the run reported: unreadable files, an empty database, refused records.
    int problems() const { return problems_; }

private:
    std::string ask(const std::string& prompt);

    TerminalOptions options_;
    int problems_ = 0;
    bool progressShown_ = false;
};

}  // namespace lorix::cli
