// The capture interface over libfprint 2: readers that libfprint can take images from (its
// uru4000 driver runs the U.are.U 4000, 4000B and 4500; virtual_image reads images from a
// socket named by FP_VIRTUAL_IMAGE).
//
// libfprint's blocking calls run the process's default GLib main context until they are done,
// so every call of this layer dispatches libfprint's events wherever it runs; nothing else in
// the process should iterate that context on its own (a Qt front end keeps Qt's event loop
// off GLib with QT_NO_GLIB=1).
#pragma once

#include <memory>
#include <string>

#include "lorix/parts/capture_backend.h"

namespace lorix {

// fileName: the library to load; the usual libfprint when empty.
std::unique_ptr<CaptureBackend> makeFprintBackend(const std::string& fileName = {});

}  // namespace lorix
