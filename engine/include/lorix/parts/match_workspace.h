// The matcher's work area as callers hold it, and the engine's start-up and teardown of its
// default one. Its contents are the matcher's own (engine/matching/match_workspace.h).
#pragma once

namespace lorix {

struct MatchWorkspace;

// Creates a zero-filled workspace and fills its sine and cosine tables; nullptr when memory
// runs out.
MatchWorkspace* createMatchWorkspace(int capacity1, int capacity2);
// Frees a workspace; nullptr is accepted and ignored.
void freeMatchWorkspace(MatchWorkspace* ws);

inline constexpr int kDefaultWorkspaceCapacity1 = 1500;
inline constexpr int kDefaultWorkspaceCapacity2 = 750;

// Creates the engine's default workspace (capacities 1500 and 750) and remembers it; nullptr when
// memory runs out. Called at start-up, before any matching on the default workspace; later calls
// answer the same one, from any thread. The default workspace serves one matching at a time:
// threads that match at once pass workspaces of their own.
MatchWorkspace* engineInit();
// Frees the default workspace.
void engineShutdown();
// The default workspace, or nullptr outside engineInit .. engineShutdown.
MatchWorkspace* defaultMatchWorkspace();

}  // namespace lorix
