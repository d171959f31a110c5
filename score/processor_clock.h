// An estimate of the processor clock from its cycle counter.
#pragma once

#include <cstdint>

namespace hs {

// Counter ticks per microsecond over a 750 ms sleep, i.e. MHz; 0 when the
// cycle counter cannot be read. Blocks the caller for 750 ms.
std::uint32_t EstimateProcessorMhz();

}  // namespace hs
