// Runs a test body once under every instruction set that the build compiled and this machine
// supports, the scalar one included, and restores the usual choice afterwards.
#pragma once

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <string>

namespace lorix::test {

template <class Body>
void forEachSimdTarget(Body&& body) {
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(std::string("instruction set ") + hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace lorix::test
