// Status values of the MPEG audio decoding context.
#pragma once

#include <cstdint>

namespace zv::file {

constexpr int32_t MPA_OK = 0;
constexpr int32_t MPA_END = 1;             // the input ended after at least one frame
constexpr int32_t MPA_ERR_PARAM = -1;      // a required pointer or callback is null
constexpr int32_t MPA_ERR_NOSEEK = -2;     // the input cannot seek, or no position is known for the time
constexpr int32_t MPA_ERR_MEMORY = -3;
constexpr int32_t MPA_ERR_INTERNAL = -4;
constexpr int32_t MPA_ERR_STREAM = -5;     // no MPEG audio stream; stays once start-up reported it
constexpr int32_t MPA_ERR_READ = -6;
constexpr int32_t MPA_ERR_SEEK = -7;
constexpr int32_t MPA_ERR_OPEN = -8;
constexpr int32_t MPA_ERR_MODE = -11;      // mode above 1

}  // namespace zv::file
