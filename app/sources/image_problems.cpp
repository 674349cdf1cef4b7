#include "app/sources/image_problems.h"

#include "app/workflows/file_list.h"
#include "lorix/readable_file.h"

namespace lorix {

std::string whyImageUnreadable(const std::string& path) {
    ReadableFile file(path);
    if (!file.isOpen()) return file.error();
    if (file.size() == 0) return "the file is empty";
    if (!hasExtension3(path, "bmp") && !hasExtension3(path, "tif") && !hasExtension3(path, "dat"))
        return "not a supported image (BMP .bmp, TIFF .tif, raw grey .dat)";
    return "damaged, truncated or of a kind this reader does not take";
}

}  // namespace lorix
