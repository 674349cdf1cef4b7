// The result codes of the input layer: 0 for success, E_FAIL for any failure.
#pragma once

#include <cstdint>

namespace lorix {

#ifndef LORIX_E_FAIL_DEFINED
#define LORIX_E_FAIL_DEFINED
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
#endif

}  // namespace lorix
