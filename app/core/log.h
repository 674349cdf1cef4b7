// The running log. Every subsystem writes ready-made text with "\n" line ends through the two
// writers; the front end that shows the log (the window's log view, the terminal) registers a
// sink. Without a sink the text is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorix {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kFailureColour{255, 0, 0};    // no record recognised, evaluation failed
inline constexpr Rgb kSuccessColour{0, 200, 100};  // a record recognised, evaluation completed

// Where the log goes. text keeps its "\n" line ends; a sink converts them as its control needs
// (the window turns each into CR LF). colour is nullptr for the default colour.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void appendLog(std::string_view text, const Rgb* colour) = 0;
};

// The sink that receives the writers' text; nullptr detaches it. Returns the previous sink.
LogSink* registerLogSink(LogSink* sink);

// Appends text in the default colour.
void logText(std::string_view text);
// Appends text in the given colour; text after it is in the default colour again.
void logColoredText(std::string_view text, Rgb colour);

// The line of 56 asterisks that opens and closes a run's title.
inline constexpr std::string_view kLogRule = "********************************************************\n";

// A sink that keeps what it receives, for tests and for the terminal's golden transcripts.
// Coloured text is kept as "<#RRGGBB>text</#>" so that transcripts show colours.
class StringLogSink : public LogSink {
public:
    void appendLog(std::string_view text, const Rgb* colour) override;
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace lorix
