// libFuzzer target: the custom page's skin file. The input is read as the skin
// file text, then each of its lines is split as a style image file name.
#include "gui/toolkit/skin/CustomSkinLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CustomSkin skin;
    readSkinText(reinterpret_cast<const char*>(data), size, skin);
    (void) skin.countStyles(kSkinKnobStack);

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        (void) parseStyleImageName(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    return 0;
}
