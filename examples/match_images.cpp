// Extracts the features of two fingerprint images and prints their similarity score: a program
// built against the installed Lorix package (see README.md here).
#include <cstdio>
#include <memory>

#include "lorix/database.h"
#include "lorix/engine.h"
#include "lorix/images.h"

namespace {

struct WorkspaceDeleter {
    void operator()(lorix::MatchWorkspace* ws) const { lorix::freeMatchWorkspace(ws); }
};

// The minutiae of one image file; false when it cannot be read.
bool extractFile(const char* path, lorix::FeaturesBuffer& features, lorix::SingularPoints& singular) {
    lorix::FingerprintImage image;
    if (image.loadFromFile(path) != lorix::kSuccess) {
        std::fprintf(stderr, "match_images: can not read the image %s\n", path);
        return false;
    }
    lorix::extractFeatures(image.width(), image.height(), image.rowPointers(), 100, *features, singular);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: match_images PROBE REFERENCE\n");
        return 2;
    }
    lorix::FeaturesBuffer probe, reference;
    lorix::SingularPoints probeSingular, referenceSingular;
    if (!extractFile(argv[1], probe, probeSingular) || !extractFile(argv[2], reference, referenceSingular)) return 1;

    // A workspace of our own: each thread that matches needs one.
    std::unique_ptr<lorix::MatchWorkspace, WorkspaceDeleter> workspace(
        lorix::createMatchWorkspace(lorix::kDefaultWorkspaceCapacity1, lorix::kDefaultWorkspaceCapacity2));
    lorix::MatchContext context;
    context.probe = &probe.features;
    context.reference = &reference.features;  // turned into the probe's frame
    context.workspace = workspace.get();
    const int score = lorix::matchFeatures(context, nullptr, nullptr);
    if (score < 0) {
        std::fprintf(stderr, "match_images: the matcher refused these records\n");
        return 1;
    }
    std::printf("Minutiae:\t%d and %d\nScore:\t\t%d\n", probe->minutiaCount, reference->minutiaCount, score);
    return 0;
}
