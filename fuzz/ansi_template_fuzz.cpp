// libFuzzer target: any bytes given to the ANSI INCITS 378 decoder decode or fail cleanly.
#include "fuzz/template_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lorix::fuzz::checkDecoder(&lorix::decodeAnsiTemplate, data, size);
}
