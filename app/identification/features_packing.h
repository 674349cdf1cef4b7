// A features record in the byte messages of a distributed run: the minutiae and the whole block
// map (the matcher reads a probe's map beyond its own square, so all of it travels).
#pragma once

#include "app/identification/byte_packing.h"
#include "lorix/engine.h"

namespace lorix {

void packFeatures(Bytes& out, const FingerprintFeatures& features);
// Into features, whose arrays must have room for 1000 minutiae; false for a short or bad message.
bool unpackFeatures(ByteReader& in, FingerprintFeatures& features);

}  // namespace lorix
