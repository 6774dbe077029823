/*
 * Fills the reverb's eight programs from two fixed sets of values, one for program 0 and one for
 * the rest, and answers lookups from the first set.
 */
#include "effects/studio/AmbiencePrograms.h"

#include <cstring>

namespace
{
constexpr float kFirst[ReverbProgram::kParameters] = {0.1f,  0.69f, 0.505f, 0.17f, 0.225f, 0.48f, 0.75f, 0.75f,
                                                      0.35f, 0.565f, 0.865f, 0.18f, 1.0f,   0.6f,  0.0f};
constexpr float kOthers[ReverbProgram::kParameters] = {0.2f, 0.75f, 0.0f, 0.0f, 0.5f, 0.2f, 0.0f, 1.0f,
                                                       1.0f, 0.0f,  0.2f, 0.6f, 0.8f, 0.7f, 0.1f};
} // namespace

void AmbienceProgramBank::initPrograms()
{
    for (int p = 0; p < kPrograms; ++p)
    {
        ReverbProgram& program = programs[p];
        // Clears the whole entry first: the copy below writes 15 of the 20 values, so the last
        // five stay zero.
        program = ReverbProgram();
        std::strcpy(program.name, "Default");
        std::memcpy(program.values, p == 0 ? kFirst : kOthers, sizeof(kFirst));
    }
}

float AmbienceProgramBank::factoryValue(int i)
{
    return i >= 0 && i < ReverbProgram::kParameters ? kFirst[i] : 0.0f;
}
