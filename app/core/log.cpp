#include "app/core/log.h"

#include <cstdio>

namespace lorix {

namespace {
LogSink* currentSink = nullptr;
}

LogSink* registerLogSink(LogSink* sink) {
    LogSink* previous = currentSink;
    currentSink = sink;
    return previous;
}

void logText(std::string_view text) {
    if (currentSink) currentSink->appendLog(text, nullptr);
}

void logColoredText(std::string_view text, Rgb colour) {
    if (currentSink) currentSink->appendLog(text, &colour);
}

void StringLogSink::appendLog(std::string_view text, const Rgb* colour) {
    if (!colour) {
        text_.append(text);
        return;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "<#%02X%02X%02X>", colour->r, colour->g, colour->b);
    text_.append(tag).append(text).append("</#>");
}

}  // namespace lorix
