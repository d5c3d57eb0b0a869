/*
 * Picks the converter for a pair of format records by walking a fixed table of tag pairs. A pair
 * of tags only narrows the choice: the factory of a matching entry inspects both records and
 * either builds the driver or returns null. The table's order is the order in which factories are
 * asked, and the first driver built goes to the caller, who owns it.
 */
#include "platform/acm/acm_driver_table.h"

#include <array>

#include "core/format_tags.h"
#include "platform/acm/aac_decoder_driver.h"
#include "platform/acm/g711_decoder_driver.h"
#include "platform/acm/g726_decoder_driver.h"
#include "platform/acm/gsm610_decoder_driver.h"
#include "platform/acm/ima_adpcm_decoder_driver.h"
#include "platform/acm/ima_adpcm_encoder_driver.h"
#include "platform/acm/mp3_decoder_driver.h"
#include "platform/acm/ms_adpcm_decoder_driver.h"
#include "platform/acm/pcm_converter_driver.h"

namespace zv::platform {

namespace {

using DriverFactory = std::unique_ptr<AcmDriver> (*)(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

struct DriverEntry {
    uint16_t srcTag;
    uint16_t dstTag;
    DriverFactory create;  // null result: this driver does not take these records
};

// Every conversion of the service, by source and destination format tag.
constexpr std::array<DriverEntry, 13> kDrivers = {{
    {core::kTagPcm, core::kTagPcm, &PcmConverterDriver::Create},
    {core::kTagIeeeFloat, core::kTagPcm, &PcmConverterDriver::Create},
    {core::kTagMsAdpcm, core::kTagPcm, &MsAdpcmDecoderDriver::Create},
    {core::kTagALaw, core::kTagPcm, &G711DecoderDriver::Create},
    {core::kTagMuLaw, core::kTagPcm, &G711DecoderDriver::Create},
    {core::kTagPcm, core::kTagImaAdpcm, &ImaAdpcmEncoderDriver::Create},
    {core::kTagImaAdpcm, core::kTagPcm, &ImaAdpcmDecoderDriver::Create},
    {core::kTagGsm610, core::kTagPcm, &Gsm610DecoderDriver::Create},
    {core::kTagMpegLayer3, core::kTagPcm, &Mp3DecoderDriver::Create},
    {core::kTagG726, core::kTagPcm, &G726DecoderDriver::Create},
    {core::kTagAac, core::kTagPcm, &AacDecoderDriver::Create},
    // The private tag: mu-law with 8 bits per sample, G.726 with 2..5.
    {core::kTagPrivate, core::kTagPcm, &G711DecoderDriver::Create},
    {core::kTagPrivate, core::kTagPcm, &G726DecoderDriver::Create},
}};

}  // namespace

std::unique_ptr<AcmDriver> CreateAcmDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    for (const DriverEntry& entry : kDrivers) {
        if (entry.srcTag != src.wFormatTag || entry.dstTag != dst.wFormatTag) continue;
        // A null moves the scan on to later entries with the same tags. For a mono private-tag
        // source with 3 bits per sample, the G.711 factory declines because it wants 8 bits, and
        // the G.726 one can then take it.
        if (std::unique_ptr<AcmDriver> driver = entry.create(src, dst)) return driver;
    }
    // Reached when no entry has these tags or when each factory asked has declined.
    return nullptr;
}

}  // namespace zv::platform
