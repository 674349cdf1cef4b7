#include "cli/json_output.h"

#include <cstdio>

namespace lorix::cli {

std::string jsonText(const Json& document) {
    constexpr int kIndent = 2;
    constexpr bool kEnsureAscii = false;
    return document.dump(kIndent, ' ', kEnsureAscii, Json::error_handler_t::replace) + "\n";
}

void printJson(const Json& document) { std::fputs(jsonText(document).c_str(), stdout); }

}  // namespace lorix::cli
