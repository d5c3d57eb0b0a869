/*
 * Words a PCM shape for people to read, with channel counts above two given as numbers.
 */
#include "pcm_shape.h"

namespace zv::tool {

std::string PcmShape::Describe() const {
    const std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
    return std::to_string(rate) + " Hz " + std::to_string(bits) + "-bit " + layout;
}

}  // namespace zv::tool
