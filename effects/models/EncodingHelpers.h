#pragma once

#include <cstddef>
#include <cstdint>

/**
    Writes the Base64 text (standard alphabet, "=" fill, no line breaks) of length
    bytes and a terminating zero into out, which holds 4 x ((length + 2) / 3) + 1
    characters. The characters written, the zero included.
*/
int base64Encode(char* out, const void* data, size_t length);

/**
    The MD5 digest of length bytes: the state words A, B, C and D go to result in
    that order (stored little-endian they are the usual 16-byte digest); returns D.
*/
uint32_t md5Digest(uint32_t result[4], const void* data, size_t length);
