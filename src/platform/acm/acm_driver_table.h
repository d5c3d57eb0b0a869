// The converters of the conversion service, found by the pair of formats.
#pragma once

#include <memory>

#include "platform/acm/acm_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

// A driver for src -> dst, or null when no driver converts that pair.
std::unique_ptr<AcmDriver> CreateAcmDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

}  // namespace zv::platform
