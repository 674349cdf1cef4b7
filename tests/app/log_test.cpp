#include <gtest/gtest.h>

#include "app/core/log.h"

namespace lorix {
namespace {

TEST(Log, WritersReachTheRegisteredSinkOnly) {
    logText("dropped\n");  // no sink yet
    StringLogSink sink;
    LogSink* previous = registerLogSink(&sink);
    logText("a\nb\n\n");
    logColoredText("Evaluation failed\n\n", kFailureColour);
    logText("after\n");
    registerLogSink(previous);
    logText("dropped again\n");
    EXPECT_EQ(sink.text(), "a\nb\n\n<#FF0000>Evaluation failed\n\n</#>after\n");
}

}  // namespace
}  // namespace lorix
