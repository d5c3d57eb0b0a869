// The tables of the G.726 coder at 16, 24, 32 and 40 kbit/s (QUAN, RECONST,
// FUNCTW, FUNCTF) and the packing of each variant of the G.72x engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv::core::g72x {

// Expands a table given for codes 0 ... N-1 to all 2N codes: the entry for
// code c equals the entry for 2N - 1 - c.
template <size_t N>
constexpr std::array<int16_t, 2 * N> Mirror(const std::array<int16_t, N>& half) {
    std::array<int16_t, 2 * N> full{};
    for (size_t c = 0; c < N; ++c) {
        full[c] = half[c];
        full[2 * N - 1 - c] = half[c];
    }
    return full;
}

// For each DLN from the first of N decision levels less 1 to the last, the
// number of levels <= DLN.
template <size_t N, size_t Size>
constexpr std::array<uint8_t, Size> Intervals(const std::array<int16_t, N>& levels) {
    std::array<uint8_t, Size> table{};
    for (size_t k = 0; k < Size; ++k) {
        const int32_t dln = levels[0] - 1 + static_cast<int32_t>(k);
        for (const int16_t level : levels) table[k] = static_cast<uint8_t>(table[k] + (level <= dln ? 1 : 0));
    }
    return table;
}

// The entries of a table by code for each interval of a table by DLN.
template <size_t Size, size_t Codes>
constexpr std::array<int16_t, Size> ByInterval(const std::array<uint8_t, Size>& intervals,
                                               const std::array<int16_t, Codes>& byCode) {
    std::array<int16_t, Size> table{};
    for (size_t k = 0; k < Size; ++k) table[k] = byCode[intervals[k]];
    return table;
}

// QUAN decision levels of the log difference, 16 kbit/s.
inline constexpr std::array<int16_t, 1> kQuan16 = {261};
// RECONST log magnitude of the quantized difference by code, 16 kbit/s.
inline constexpr std::array<int16_t, 4> kDqln16 = Mirror<2>({116, 365});
// FUNCTW scale factor multiplier by code, 16 kbit/s.
inline constexpr std::array<int16_t, 4> kW16 = Mirror<2>({-704, 14048});
// FUNCTF speed control input by code, 16 kbit/s.
inline constexpr std::array<int16_t, 4> kF16 = Mirror<2>({0, 3584});

// QUAN decision levels, 24 kbit/s.
inline constexpr std::array<int16_t, 3> kQuan24 = {8, 218, 331};
// RECONST log magnitudes by code, 24 kbit/s.
inline constexpr std::array<int16_t, 8> kDqln24 = Mirror<4>({-2048, 135, 273, 373});
// FUNCTW multipliers by code, 24 kbit/s.
inline constexpr std::array<int16_t, 8> kW24 = Mirror<4>({-128, 960, 4384, 18624});
// FUNCTF speed control inputs by code, 24 kbit/s.
inline constexpr std::array<int16_t, 8> kF24 = Mirror<4>({0, 512, 1024, 3584});

// QUAN decision levels, 32 kbit/s.
inline constexpr std::array<int16_t, 7> kQuan32 = {-124, 80, 178, 246, 300, 349, 400};
// RECONST log magnitudes by code, 32 kbit/s.
inline constexpr std::array<int16_t, 16> kDqln32 = Mirror<8>({-2048, 4, 135, 213, 273, 323, 373, 425});
// FUNCTW multipliers by code, 32 kbit/s, in units of 1/32 (scaled when used).
inline constexpr std::array<int16_t, 16> kW32 = Mirror<8>({-12, 18, 41, 64, 112, 198, 355, 1122});
// FUNCTF speed control inputs by code, 32 kbit/s.
inline constexpr std::array<int16_t, 16> kF32 = Mirror<8>({0, 0, 0, 512, 512, 512, 1536, 3584});

// QUAN decision levels, 40 kbit/s.
inline constexpr std::array<int16_t, 15> kQuan40 = {-122, -16, 68,  139, 198, 250, 298, 339,
                                                    378,  413, 445, 475, 502, 528, 553};
// QUAN interval by DLN from -123 to 553, 40 kbit/s (one load in place of 15 comparisons).
inline constexpr std::array<uint8_t, 553 + 123 + 1> kInterval40 = Intervals<15, 553 + 123 + 1>(kQuan40);
// RECONST log magnitudes by code, 40 kbit/s.
inline constexpr std::array<int16_t, 32> kDqln40 =
    Mirror<16>({-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566});
// RECONST log magnitude by DLN from -123 to 553, 40 kbit/s.
inline constexpr std::array<int16_t, 553 + 123 + 1> kDqln40ByDln = ByInterval(kInterval40, kDqln40);
// FUNCTW multipliers by code, 40 kbit/s.
inline constexpr std::array<int16_t, 32> kW40 = Mirror<16>(
    {448, 448, 768, 1248, 1280, 1312, 1856, 3200, 4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272});
// FUNCTF speed control inputs by code, 40 kbit/s.
inline constexpr std::array<int16_t, 32> kF40 =
    Mirror<16>({0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 1024, 1536, 2048, 2560, 3072, 3072});

// The tables of one rate, chosen by its code bits.
template <int Bits>
struct Rate;

template <>
struct Rate<2> {
    static constexpr const auto& kQuan = kQuan16;
    static constexpr const auto& kDqln = kDqln16;
    static constexpr const auto& kW = kW16;
    static constexpr const auto& kF = kF16;
};

template <>
struct Rate<3> {
    static constexpr const auto& kQuan = kQuan24;
    static constexpr const auto& kDqln = kDqln24;
    static constexpr const auto& kW = kW24;
    static constexpr const auto& kF = kF24;
};

template <>
struct Rate<4> {
    static constexpr const auto& kQuan = kQuan32;
    static constexpr const auto& kDqln = kDqln32;
    static constexpr const auto& kW = kW32;
    static constexpr const auto& kF = kF32;
};

template <>
struct Rate<5> {
    static constexpr const auto& kQuan = kQuan40;
    static constexpr const auto& kDqln = kDqln40;
    static constexpr const auto& kW = kW40;
    static constexpr const auto& kF = kF40;
};

struct Variant {
    int32_t codeBits;
    int32_t groupBytes;
};

// Code bits and packing group bytes of the five variants: G.726 at 16, 24,
// 32 and 40 kbit/s, and G.711.
inline constexpr std::array<Variant, 5> kVariants = {{{2, 1}, {3, 3}, {4, 1}, {5, 5}, {8, 1}}};

// Bytes in a packing group of the variant with codeBits; 0 for none.
constexpr int32_t GroupBytes(int32_t codeBits) {
    for (const Variant& v : kVariants) {
        if (v.codeBits == codeBits) return v.groupBytes;
    }
    return 0;
}

}  // namespace zv::core::g72x
