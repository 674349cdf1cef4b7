// Work dealt out over the processes of a distributed run item by item (images to extract, probes
// to score): item i falls to process i % size, so that every process gets an even share of
// items that cost alike. What each process made is then brought together.
#pragma once

#include <functional>
#include <vector>

#include "app/identification/process_group.h"

namespace lorix {

// The items of count that fall to this process, ascending.
std::vector<int> itemsOfThisProcess(const ProcessGroup& group, int count);

using PackItem = std::function<void(int item, Bytes& out)>;
using UnpackItem = std::function<bool(int item, ByteReader& in)>;

// Every process packs its own items; every process (toEveryProcess) or the root alone unpacks
// those of the others. False, on the processes that unpack, when a message is not what was
// packed (unpack answered false or items are missing or foreign).
bool bringItemsTogether(ProcessGroup& group, int count, const PackItem& pack, const UnpackItem& unpack,
                        bool toEveryProcess);

}  // namespace lorix
