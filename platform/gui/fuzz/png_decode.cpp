// libFuzzer target: PNG bytes from an image archive or a file, decoded into a
// bitmap and drawn. The first byte picks the source scale (1 or 2).

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int scale = 1 + data[0] % 2;
    CBitmap* bitmap = CBitmap::createFromPng (data + 1, size - 1, scale);
    if (bitmap != nullptr)
    {
        auto image = CDrawContext::createOffscreen (8, 8);
        bitmap->draw (image.get(), CRect (0, 0, 8, 8), CPoint (1, 1), 0.5f);
        bitmap->forget();
    }
    return 0;
}
