/*
 * Turns short character patterns into step velocities, rests and ties, and back into a simplified
 * display text. The constructor decodes each character once; get hands out shared templates that
 * are built on its first call and live until the program ends.
 */
#include "engine/part/FlourishTemplate.h"

#include <cstring>

FlourishTemplate::FlourishTemplate(const char* text)
{
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    stepCount = length < kMaxSteps ? length : kMaxSteps;
    for (int i = 0; i < stepCount; ++i)
        steps[i] = decode(text[i]);
    // Three characters give steps of 1/3 beat and 21 give 1/16. Empty text gets a huge length,
    // which avoids dividing by zero.
    stepLength = length >= 16 ? 1.0 / 16.0 : (length > 0 ? 1.0 / length : 1.0e30);
}

uint8_t FlourishTemplate::decode(char c)
{
    if (c == '.') return kRest;
    if (c == '=') return kTie;
    if (c < 'a') return 1;
    if (c > 'm') return 127;
    // Velocities rise by 10 per letter: 'a' is 97, so 970 - 963 = 7, and 'm' is 109, so 1090 - 963
    // = 127.
    return static_cast<uint8_t>(c * 10 - 963);
}

const FlourishTemplate* FlourishTemplate::get(int number)
{
    static const FlourishTemplate templates[kCount] = {
        FlourishTemplate("mfgfehfefhfhegghefgfh"), FlourishTemplate("mmmm"), FlourishTemplate("fm"),
        FlourishTemplate("ffm"), FlourishTemplate("fffm"), FlourishTemplate("mfff"), FlourishTemplate("mff"),
        FlourishTemplate(".mff"), FlourishTemplate("fdegfefhfhedghefgfh"), FlourishTemplate("mff..fmf"),
        FlourishTemplate(".fmf"), FlourishTemplate("mff..."), FlourishTemplate("mffm=."),
        FlourishTemplate("m=.m=.mff"), FlourishTemplate("mff.m=")};
    return number >= 1 && number <= kCount ? &templates[number - 1] : nullptr;
}

void FlourishTemplate::toDisplayText(char* text, int capacity) const
{
    if (capacity <= 0) return;
    int n = 0;
    // The n + 1 keeps one byte free for the terminating zero.
    for (int i = 0; i < stepCount && n + 1 < capacity; ++i)
    {
        const uint8_t s = steps[i];
        text[n++] = s == kRest ? '.' : (s == kTie ? '=' : (s < 107 ? 'x' : 'X'));
    }
    text[n] = '\0';
}
