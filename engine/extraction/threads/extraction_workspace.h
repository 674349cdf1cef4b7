// The working images of extraction, kept per thread between extractions so that an extraction
// allocates nothing once its thread has seen an image of that size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lorix/parts/features.h"

namespace lorix {

// Room for n values in a buffer a thread keeps between calls: grown when too small, and given
// back when far larger than needed (after a huge image), so that what a thread keeps stays near
// what its current images need. The contents are not kept.
template <class T>
T* keptBuffer(std::vector<T>& buffer, size_t n) {
    constexpr size_t kSlack = (size_t{1} << 22) / sizeof(T);
    if (buffer.size() < n || buffer.size() > 4 * n + kSlack) {
        buffer = std::vector<T>();
        buffer.resize(n);
    }
    return buffer.data();
}

// One zero-filled image as one block with its row pointers. The block grows to the largest image
// asked for and is given back when it is far larger than the image at hand (after a huge one).
class WorkImage {
public:
    // The rows of a zero-filled width x height image (not nullptr when either is 0); nullptr when
    // memory runs out.
    uint8_t** prepare(int width, int height);

private:
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t*> rows_;
};

// What extractFeatures needs: the image at the engine scale and the driver's record.
struct ScalingWorkspace {
    WorkImage scaled;
    ExtractionResult result;
};

// What the driver needs beside its image: the grey plane its steps hand on to each other, the
// pixel map, the input for the patch check and the block maps.
struct DriverWorkspace {
    WorkImage greyPlane, pixelMap, inputCopy, blockCodes, blockUnreliability;
};

// The calling thread's workspace of one kind for as long as the lease lives; an extraction
// started from inside another one on the same thread (from a trace) gets a workspace of its own.
template <class Workspace>
class WorkspaceLease {
public:
    WorkspaceLease() {
        thread_local Slot mine;
        if (!mine.busy) {
            mine.busy = true;
            busy_ = &mine.busy;
            workspace_ = &mine.workspace;
        } else {
            own_ = std::make_unique<Workspace>();
            workspace_ = own_.get();
        }
    }
    ~WorkspaceLease() {
        if (busy_) *busy_ = false;
    }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;
    Workspace* operator->() const { return workspace_; }
    Workspace& operator*() const { return *workspace_; }

private:
    struct Slot {
        Workspace workspace;
        bool busy = false;
    };
    std::unique_ptr<Workspace> own_;
    Workspace* workspace_ = nullptr;
    bool* busy_ = nullptr;
};

}  // namespace lorix
