// The matcher's work area, and the engine's start-up and teardown of its default one.
#pragma once

#include <cstdint>

namespace lorix {

// Zero-filled when created. The matcher owns the meaning of everything past the capacities.
struct MatchWorkspace {
    int32_t capacity1 = 0;  // units of the 6-byte buffer
    int32_t capacity2 = 0;  // units of the 16-bit word buffer
    uint8_t* byteBuffer = nullptr;    // 6 * capacity1 bytes
    uint16_t* wordBuffer = nullptr;   // capacity2 words
    int32_t sine[360] = {};    // sin(i degrees) * 10000
    int32_t cosine[360] = {};  // cos(i degrees) * 10000
};

// Creates a zero-filled workspace and fills its sine and cosine tables; nullptr when memory
// runs out.
MatchWorkspace* createMatchWorkspace(int capacity1, int capacity2);
// Frees a workspace; nullptr is accepted and ignored.
void freeMatchWorkspace(MatchWorkspace* ws);

inline constexpr int kDefaultWorkspaceCapacity1 = 1500;
inline constexpr int kDefaultWorkspaceCapacity2 = 750;

// Creates the engine's default workspace (capacities 1500 and 750) and remembers it; nullptr when
// memory runs out. Called once at start-up, before any matching.
MatchWorkspace* engineInit();
// Frees the default workspace.
void engineShutdown();
// The default workspace, or nullptr outside engineInit .. engineShutdown.
MatchWorkspace* defaultMatchWorkspace();

}  // namespace lorix
