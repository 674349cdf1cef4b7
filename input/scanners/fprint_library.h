// libfprint 2 loaded at run time: the library is opened with dlopen and every function Lorix
// calls (its own and those of GLib it relies on) is resolved by name. All are found or the
// library is released again, so that Lorix runs where libfprint is not installed.
//
// The libfprint and GLib headers are used for their types only; no symbol of them is linked.
#pragma once

#include <fprint.h>

#include <string>

namespace lorix {

struct FprintFunctions {
#define LORIX_FPRINT_FUNCTION(name) \
    decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a declared name
#include "input/scanners/fprint_function_list.h"
#undef LORIX_FPRINT_FUNCTION
};

class FprintLibrary {
public:
    // The library's file name as the dynamic loader looks it up.
    static constexpr const char* kDefaultFileName = "libfprint-2.so.2";

    FprintLibrary() = default;
    ~FprintLibrary() { close(); }
    FprintLibrary(const FprintLibrary&) = delete;
    FprintLibrary& operator=(const FprintLibrary&) = delete;

    // Opens fileName and resolves every function; false (and nothing held) when the library
    // or any one function is missing. missing names the first one that was not found.
    bool open(const std::string& fileName = kDefaultFileName);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    const std::string& missing() const { return missing_; }

    const FprintFunctions& fn() const { return functions_; }

private:
    void* handle_ = nullptr;
    FprintFunctions functions_;
    std::string missing_;
};

}  // namespace lorix
