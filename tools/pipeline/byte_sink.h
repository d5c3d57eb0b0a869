// Where a stage of the tool's pipelines delivers its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zv::tool {

using ByteSink = std::function<void(const uint8_t* bytes, size_t length)>;

}  // namespace zv::tool
