// lorix-cli's JSON on standard output: built as nlohmann::ordered_json (keys in the order they
// are set), printed with two-space indents. Text stays UTF-8; bytes that are not UTF-8 (a file
// name in another encoding) become U+FFFD, so the output is always valid JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lorix::cli {

using Json = nlohmann::ordered_json;

// The document's text, ending in a newline.
std::string jsonText(const Json& document);

// Prints jsonText(document) on standard output.
void printJson(const Json& document);

}  // namespace lorix::cli
