#include "input/scanners/fprint_library.h"

#include <dlfcn.h>

namespace lorix {

bool FprintLibrary::open(const std::string& fileName) {
    close();
    missing_.clear();
    // GObject types cannot be unregistered: the library must stay mapped once it was loaded,
    // or a second load would meet the first one's type registrations.
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        missing_ = fileName;
        return false;
    }
    // dlsym on the library's handle also searches the libraries it depends on (GLib).
#define LORIX_FPRINT_FUNCTION(name)                                                   \
    if (missing_.empty()) {                                                           \
        functions_.name = reinterpret_cast<decltype(&::name)>(dlsym(handle_, #name)); \
        if (!functions_.name) missing_ = #name;                                       \
    }
#include "input/scanners/fprint_function_list.h"
#undef LORIX_FPRINT_FUNCTION
    if (!missing_.empty()) {
        close();
        return false;
    }
    return true;
}

void FprintLibrary::close() {
    functions_ = FprintFunctions{};
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace lorix
