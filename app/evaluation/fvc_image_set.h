// The images of an FVC-style set as they lie in a directory.
#pragma once

#include <string>
#include <vector>

#include "app/evaluation/fvc_evaluation.h"

namespace lorix {

// The F_I.tif images of directory, by finger then impression. False, with error saying why, when
// the directory cannot be read or holds fewer than two such images: nothing to compare.
bool readFvcImageSet(const std::string& directory, std::vector<SetImage>& images, std::string& error);

}  // namespace lorix
