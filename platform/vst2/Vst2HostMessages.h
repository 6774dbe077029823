#pragma once

// The vendor-specific messages (effVendorSpecific) that the instrument's VST 2 form understands beyond the
// plain interface: the wheel message that hosts send for the mouse wheel, and the room the program's own
// host gives the editor's window.

#include <cstdint>

namespace Vst2HostMessages
{
/** A four-character code as the interface packs it, first character highest. */
constexpr std::int32_t fourCharCode(char a, char b, char c, char d)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8)
                                     | static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

/** The mouse wheel over the editor: index 'stCA', value 'Whee', the distance in steps in opt (positive away
    from the user). Answers 1 when a control under the pointer used it, else 0 (1 without an open editor). */
constexpr std::int32_t kWheelIndex = fourCharCode('s', 't', 'C', 'A');
constexpr std::int32_t kWheelValue = fourCharCode('W', 'h', 'e', 'e');

/** The room for the editor's window: index 'NmFt', value 0, ptr an ERect (0, 0, height, width). The open
    editor takes the largest of its magnifications, not above the present one, whose window fits; answers 1
    when the window now fits, else 0 (the window then takes the smallest magnification). */
constexpr std::int32_t kFitIndex = fourCharCode('N', 'm', 'F', 't');
} // namespace Vst2HostMessages
