#pragma once

// NIMBRA_ADDRESS_SANITIZER is 1 in a build with the address sanitizer (GCC and Clang name it differently).
#if defined(__SANITIZE_ADDRESS__)
#define NIMBRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMBRA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NIMBRA_ADDRESS_SANITIZER
#define NIMBRA_ADDRESS_SANITIZER 0
#endif
