/*
 * Shapes a stereo pair with balance, width, channel swap and phase, then moves it from side to
 * side with an LFO and applies a ramped output level. Parameter changes set up three helpers, the
 * imager, the LFO and the level, and render runs them in that order for each frame. Rate and Sync
 * jointly define the LFO speed, so handling either one reads the stored value of the other.
 */
#include "effects/zuzir/ZuzirImager.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirToneShared.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// These values index the parameter table, the programs and the stored values alike, so their order
// must match all of them.
enum
{
    kBalance,
    kImage,
    kSwap,
    kPhase,
    kRate,
    kDepth,
    kSync,
    kLevel
};

const char* const kPhaseItems[] = {"NORM", "INV", "INV-L", "INV-R", nullptr};
const ZuzirParam kParams[] = {
    {"Balance", kZuzirKnob, 0.5f, "%"},
    {"Stereo Image", kZuzirKnob, 0.5f, "%"},
    {"Swap L/R", kZuzirSwitch, 0.5f, " "},
    {"Phase", kZuzirMenu, 0.5f, " ", kPhaseItems},
    {"AutoPan Rate", kZuzirKnob, 0.5f, ""},
    {"AutoPan Depth", kZuzirKnob, 0.5f, "%"},
    {"AutoPan Sync", kZuzirSwitch, 0.5f, " "},
    {"Level", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kDescription {"Imager", nullptr, 7, 8, kParams, 0};

const float kReset[8] = {0.5f, 0.5f, 0, 0, 0.36363637f, 0, 1, 0.5f};
const float kSyncPan[8] = {0.5f, 0.5f, 0, 0, 0.36363637f, 0.5f, 0, 0.5f};
const float kStereoImager[8] = {0.5f, 0.9f, 0, 0, 0.45454547f, 0, 1, 0.5f};
const float kSyncPanImager[8] = {0.5f, 1, 0, 0, 0.45454547f, 1, 1, 0.5f};

/** The sync division that a Rate value selects. */
int division (float rate)
{
    return ZuzirNoteValues::fromValue (rate, 22.99f);
}
} // namespace

const ZuzirDescription& CZuzir_Imager::description()
{
    return kDescription;
}

CZuzir_Imager::CZuzir_Imager() : ZuzirUnit (kDescription)
{
    // The Sync case of applyParameter reads the stored rate, so a usable one is put in place
    // before the bank is loaded.
    values[kRate] = 0.36363637f;
    const FactoryProgram factory[] = {
        {1, "Sync Pan", kSyncPan}, {2, "Stereo Imager", kStereoImager}, {3, "Sync Pan-Imager", kSyncPanImager}};
    loadBank (kReset, "Reset Imager", factory, 3);
}

void CZuzir_Imager::applyParameter (int index, float x)
{
    switch (index)
    {
        case kBalance: imager.setParameter (CIMAGER::kBalance, x); break;
        case kImage: imager.setParameter (CIMAGER::kWidth, x); break;
        case kSwap: imager.setParameter (CIMAGER::kSwap, x); break;
        // Menu items go to the kernel as steps of 0.33, so item 2 is sent as 0.66.
        case kPhase: imager.setParameter (CIMAGER::kPhase, float (paramToInt (x)) * 0.33f); break;
        case kRate:
            // One Rate value has two readings, a free speed with sync off or a note division with
            // it on.
            if (values[kSync] < 0.5f)
                lfo.setRate (x);
            else
                lfo.setSyncDivision (division (x));
            break;
        case kDepth: lfo.setDepth (x); break;
        case kSync:
            // Switching the mode sends the stored rate again in its other reading; without this
            // the LFO would keep its old speed until Rate moved.
            if (x >= 0.5f)
                lfo.setSyncDivision (division (values[kRate]));
            else
                lfo.setRate (values[kRate]);
            break;
        case kLevel:
            level.setTarget (zuzirOutputGain (x));
            // The first level is taken at once; later ones ramp.
            if (! levelSet) level.current = level.target;
            levelSet = true;
            break;
        default: break;
    }
}

void CZuzir_Imager::displayText (int index, char* text)
{
    const float x = values[index];
    switch (index)
    {
        case kBalance:
        {
            // Half is the centre. A value of 0.25 gives -50 and prints "L-50" with the number's
            // own sign, while 0.75 gives 50 and needs the dash in the format to print "R-50".
            const int a = int (200.0f * imager.getParameter (CIMAGER::kBalance) - 100.0f);
            if (a == 0)
                std::strcpy (text, "<C>");
            else if (a == -100)
                std::strcpy (text, "<L>");
            else if (a == 100)
                std::strcpy (text, "<R>");
            else
                std::snprintf (text, kZuzirTextBytes, a < 0 ? "L%d" : "R-%d", a);
            break;
        }
        case kImage:
        {
            // The same scale for width: 0 reads "<MONO>", 0.5 "<STEREO>" and 0.75 "ST+50".
            const int a = int (200.0f * x - 100.0f);
            if (a == 0)
                std::strcpy (text, "<STEREO>");
            else if (a == -100)
                std::strcpy (text, "<MONO>");
            else
                std::snprintf (text, kZuzirTextBytes, a < 0 ? "ST%d" : "ST+%d", a);
            break;
        }
        case kSwap: std::strcpy (text, imager.getParameter (CIMAGER::kSwap) > 0.5f ? "R/L" : "L/R"); break;
        case kPhase:
        {
            // The value read back is used as an item number, unlike the 0.33 steps sent in;
            // anything outside 1 to 3 shows the first item.
            const int p = int (imager.getParameter (CIMAGER::kPhase));
            std::strcpy (text, p >= 1 && p <= 3 ? kPhaseItems[p] : kPhaseItems[0]);
            break;
        }
        case kRate:
            if (values[kSync] < 0.5f)
                zuzirFormat (text, "%.2fHz", lfo.getRate());
            else
                std::strcpy (text, ZuzirNoteValues::name (division (x)));
            break;
        case kDepth:
            if (x == 0.0f)
                std::strcpy (text, "OFF");
            else
                zuzirFormat (text, "%.1f", x * 100.0);
            break;
        case kSync: zuzirOnOffText (text, x); break;
        case kLevel:
        {
            // A zero gain has no level in decibels: it reads "-inf".
            const double dB = level.target > 0.0f ? 20.0 * std::log10 (double (level.target)) : 0.0;
            // Unity gain prints as "0.0" and a gain of 2 as "6.02".
            if (level.target <= 0.0f)
                std::strcpy (text, "-inf");
            else
                zuzirFormat (text, dB == 0.0 ? "%.1f" : "%.2f", dB);
        }
            break;
        default: break;
    }
}

void CZuzir_Imager::render (float* const* in, float* const* out, int frames, int channels, bool)
{
    // The tempo is picked up once per block, so a change within a block waits for the next one.
    if (values[kSync] > 0.5f) lfo.setSyncRate (tempo);
    // At zero depth the LFO isn't ticked, so it doesn't advance during such blocks.
    const bool panning = values[kDepth] > 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are read before either output of the frame is written, so in and out may be
        // the same buffers.
        const float l = in[0][i];
        const float r = channels > 1 ? in[1][i] : l;
        float a, b;
        imager.process (l, r, a, b);
        float left = a, right = b;
        if (panning)
        {
            const float p = lfo.tick();
            // Panning moves signal across instead of just fading a side, and left + right stays a
            // + b. At p = 0.5 the pair is unchanged, at 0.75 the left is 0.5a and the right 0.5a +
            // b, and at 1 everything is on the right. The other branch mirrors this down to p = 0.
            if (p > 0.5f)
            {
                left = 2.0f * (1.0f - p) * a;
                right = 2.0f * (p - 0.5f) * a + b;
            }
            else
            {
                left = 2.0f * (0.5f - p) * b + a;
                right = 2.0f * p * b;
            }
        }
        // Advanced once per frame and shared by both sides, so a level ramp doesn't shift the
        // stereo image.
        const float g = level.advance();
        if (channels > 1)
        {
            out[0][i] = g * left;
            out[1][i] = g * right;
        }
        else
            out[0][i] = g * 0.5f * (left + right);
    }
}
