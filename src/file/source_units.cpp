#include "file/source_units.h"

#include <array>

#include "core/adts_header.h"
#include "core/format_tags.h"
#include "core/gsm_decoder.h"
#include "core/ms_adpcm_block_coder.h"
#include "platform/acm/acm_formats.h"
#include "platform/mpeg/mpa_frame_header.h"

namespace zv::file {

namespace {

constexpr uint32_t kCodeGroupSamples = 8;
constexpr uint32_t kAdtsBlockSamples = 1024;
constexpr uint32_t kAdtsMostBlocks = 4;
// An ADTS frame is at most 8191 bytes; no AAC writer declares a block of
// more than eight of them.
constexpr uint32_t kAacMostBlockAlign = core::kMaxAdtsFrameBytes * 8;
constexpr uint32_t kMpeg1FrameSamples = 1152;
constexpr uint32_t kMpeg2FrameSamples = 576;
constexpr uint32_t kMpeg1LowestRate = 32000;

struct UnitRow {
    uint16_t tag;
    uint16_t minBits, maxBits;  // bits per sample the row takes
    UnitKind kind;
    bool stateful;
    bool sampleSeek;
};

// The formats the reader decodes, by format tag (the private tag twice:
// mu-law with 8 bits per sample, G.726 with 2 to 5). AAC frames prime the
// decoder: a frame decoded after a restart gives nothing, the next one
// what a straight reading gives, so a seek needs no state kept.
constexpr std::array<UnitRow, 12> kUnitRows = {{
    {core::kTagPcm, 0, 0xFFFF, UnitKind::kSampleFrame, false, false},
    {core::kTagMsAdpcm, 0, 0xFFFF, UnitKind::kBlock, false, false},
    {core::kTagIeeeFloat, 0, 0xFFFF, UnitKind::kSampleFrame, false, false},
    {core::kTagALaw, 0, 0xFFFF, UnitKind::kSampleFrame, false, false},
    {core::kTagMuLaw, 0, 0xFFFF, UnitKind::kSampleFrame, false, false},
    {core::kTagImaAdpcm, 0, 0xFFFF, UnitKind::kBlock, false, false},
    {core::kTagGsm610, 0, 0xFFFF, UnitKind::kBlock, true, false},
    {core::kTagMpegLayer3, 0, 0xFFFF, UnitKind::kMpegFrame, true, false},
    {core::kTagG726, 0, 0xFFFF, UnitKind::kCodeGroup, true, false},
    {core::kTagAac, 0, 0xFFFF, UnitKind::kAdtsFrame, false, true},
    {core::kTagPrivate, 8, 8, UnitKind::kSampleFrame, false, false},
    {core::kTagPrivate, 2, 5, UnitKind::kCodeGroup, true, false},
}};

// Samples per channel of a block; 0 when the record gives no usable count.
uint32_t BlockSamples(const WAVEFORMATEX& f) {
    switch (f.wFormatTag) {
        case core::kTagImaAdpcm:
            return static_cast<uint32_t>(platform::ImaAdpcmSamplesPerBlock(f));
        case core::kTagMsAdpcm: {
            const int32_t n = core::MsAdpcmBlockCoder::SamplesPerBlock(f.nBlockAlign, f.nChannels);
            return n > 0 ? static_cast<uint32_t>(n) : 0;
        }
        default:
            return f.nBlockAlign == core::CGsmDecoder::kBlockBytes ? core::CGsmDecoder::kBlockSamples : 0;
    }
}

// Bytes and samples of the record's unit; false when they do not fit it.
bool SizeUnit(const WAVEFORMATEX& f, SourceUnits* u) {
    switch (u->kind) {
        case UnitKind::kSampleFrame:
            // What the decoder takes for a frame, whatever the block align
            // says (G.711 decoders take a byte a channel).
            u->bytes = uint32_t{f.nChannels} * (f.wBitsPerSample / 8u);
            u->samples = 1;
            return u->bytes > 0;
        case UnitKind::kBlock:
            u->bytes = f.nBlockAlign;
            u->samples = BlockSamples(f);
            return u->samples > 0;
        case UnitKind::kCodeGroup:
            u->bytes = static_cast<uint32_t>(platform::G726CodeBits(f));
            u->samples = kCodeGroupSamples;
            return u->bytes > 0;
        case UnitKind::kAdtsFrame:
            u->bytes = core::kMaxAdtsFrameBytes;
            u->samples = kAdtsBlockSamples * kAdtsMostBlocks;
            return f.nBlockAlign <= kAacMostBlockAlign;
        case UnitKind::kMpegFrame:
            u->bytes = platform::kMpaMaxFrameLength;
            u->samples = f.nSamplesPerSec >= kMpeg1LowestRate ? kMpeg1FrameSamples : kMpeg2FrameSamples;
            return true;
    }
    return false;
}

}  // namespace

bool DescribeUnits(const WAVEFORMATEX& record, SourceUnits* units) {
    if (record.nChannels == 0 || record.nBlockAlign == 0 || record.nSamplesPerSec == 0) return false;
    for (const UnitRow& row : kUnitRows) {
        if (row.tag != record.wFormatTag || record.wBitsPerSample < row.minBits || record.wBitsPerSample > row.maxBits) {
            continue;
        }
        SourceUnits u;
        u.kind = row.kind;
        u.stateful = row.stateful;
        u.sampleSeek = row.sampleSeek;
        if (!SizeUnit(record, &u)) return false;
        u.decodedBytes = u.samples * record.nChannels * 2;
        *units = u;
        return true;
    }
    return false;
}

}  // namespace zv::file
