#pragma once

#include <cstddef>

/** The program's icon, a 512 x 512 RGBA picture, as PNG data inside the program. */
namespace InstrumentIconData
{
extern const unsigned char png[];
extern const std::size_t pngSize;
} // namespace InstrumentIconData
