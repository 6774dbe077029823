#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Byte-order helpers for the fixed-width fields of sample file headers.
namespace SampleFileBytes
{
inline uint16_t readLE16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t readBE16(const unsigned char* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t readBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void writeLE16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void writeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void writeBE16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void writeBE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

/** Writes an 8-byte chunk header: identifier and size in the given byte order. */
inline bool putChunkHeader(FILE* out, const char* id, uint32_t size, bool bigEndian)
{
    unsigned char header[8];
    std::memcpy(header, id, 4);
    if (bigEndian)
        writeBE32(header + 4, size);
    else
        writeLE32(header + 4, size);
    return std::fwrite(header, 1, 8, out) == 8;
}

/** Four-character identifier comparison ignoring ASCII case. */
inline bool idEquals(const unsigned char* id, const char* name)
{
    for (int i = 0; i < 4; ++i)
    {
        unsigned char a = id[i], b = (unsigned char)name[i];
        if (a >= 'A' && a <= 'Z') a = (unsigned char)(a + 32);
        if (b >= 'A' && b <= 'Z') b = (unsigned char)(b + 32);
        if (a != b) return false;
    }
    return true;
}

/** An 80-bit IEEE 754 extended value (big-endian) as a double; NaN for NaN and infinity. */
inline double readExtended80(const unsigned char* p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0x7FFF) return std::nan("");
    double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

/** Writes a positive double as an 80-bit IEEE 754 extended value (big-endian). */
inline void writeExtended80(unsigned char* p, double value)
{
    std::memset(p, 0, 10);
    if (!(value > 0.0) || !std::isfinite(value)) return;
    int exponent = 0;
    double fraction = std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 64));
    const int biased = exponent - 1 + 16383;
    p[0] = uint8_t((biased >> 8) & 0x7F);
    p[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i)
        p[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

/** 2^(cents/1200) built from factors of 8 cents and 1 cent, as the sampler chunks' fine tune is applied. */
inline double fineTuneFactor(int cents)
{
    const double up8 = 1.0046316743494035, up1 = 1.0005777895;
    const double down8 = 0.9953896791553956, down1 = 0.999422544147928;
    double factor = 1.0;
    const int magnitude = cents < 0 ? -cents : cents;
    for (int i = 0; i < magnitude / 8; ++i)
        factor *= cents < 0 ? down8 : up8;
    for (int i = 0; i < magnitude % 8; ++i)
        factor *= cents < 0 ? down1 : up1;
    return factor;
}
} // namespace SampleFileBytes
