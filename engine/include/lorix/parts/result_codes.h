// Answers of the operations that can fail: 0 for success, a negative code otherwise.
#pragma once

#include <cstdint>

namespace lorix {

inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

}  // namespace lorix
