// libFuzzer target: any bytes given to the ISO/IEC 19794-2 decoder decode or fail cleanly.
#include "fuzz/template_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lorix::fuzz::checkDecoder(&lorix::decodeIsoTemplate, data, size);
}
