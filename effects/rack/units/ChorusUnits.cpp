/*
 * Builds two chorus units on one model that holds a dimension, an ensemble and a symphonic
 * section. Each unit is described by a row in a static table, and its constructor first sets the
 * model parameters that have no control of their own, then applies the defaults. The first unit
 * sends its values along the table and adds one translation, from a menu item to four exclusive
 * buttons. The second takes five of its parameters out of that route and writes them to the
 * sections itself, so its value texts have to ask the section that "Mode" selects.
 */
#include "effects/rack/units/ChorusUnits.h"

#include "effects/studio/ModelFactory.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using P = StompUnitParam;
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;
constexpr int kTextSize = 64;
const int kModels[] = {kModelModulation};

// Model parameters of the multi-mode chorus.
constexpr int kInputMode = 0;
constexpr int kEqOn = 2;
constexpr int kDualOn = 11;
// First of four neighbouring button parameters: mode button n sits at 33 + n - 1, so button 4 is
// parameter 36.
constexpr int kDimensionMode1 = 33;
constexpr int kDimensionAmount = 44;
constexpr int kEnsembleAmount = 22;
constexpr int kSymphonicAmount = 66;
/** Per section, in the order dimension, ensemble, symphonic. */
constexpr int kSpeed[3] = {37, 15, 59};
constexpr int kDepth[3] = {41, 19, 63};
constexpr int kShape[3] = {43, 21, 65};
constexpr int kSyncSwitch[3] = {39, 17, 61};
/** Speed, depth and amount envelope amounts of each section, held at their centre. */
constexpr int kEnvelopeAmounts[3][3] = {{40, 42, 45}, {18, 20, 23}, {62, 64, 67}};

const char* const kModeMenu[] = {"0", "1", "2", "3", "4", nullptr};
// Each row gives a name, a kind, the model parameter it drives and, for a menu, its item texts
// ended by nullptr. Rows marked kUnit name no model parameter; "Mode" is one, and setParameter
// translates it.
const P kDimensionParams[] = {{"Mix", 0, 13, nullptr},   {"Drive", 0, 1, nullptr}, {"Mode", 1, kUnit, kModeMenu},
                              {" ", 8, kUnit, nullptr},  {"Amount", 0, kDimensionAmount, nullptr},
                              {"Width", 0, 12, nullptr}, {"Output", 0, 14, nullptr}, {" ", 3, kUnit, nullptr},
                              {"Rate", 0, kSpeed[0], nullptr}, {"Depth", 0, kDepth[0], nullptr},
                              {"Sync", 2, kSyncSwitch[0], nullptr}, {"Shape", 0, kShape[0], nullptr},
                              {"Chaos", 0, 9, nullptr}};
const P kChameleonParams[] = {{"Mix", 0, 13, nullptr},   {"Rate", 0, kUnit, nullptr}, {"Depth", 0, kUnit, nullptr},
                              {"Mode", 9, kUnit, nullptr}, {" ", 3, kUnit, nullptr}, {"Chaos", 0, 9, nullptr},
                              {" ", 3, kUnit, nullptr},  {" ", 3, kUnit, nullptr}, {"Drive", 0, 1, nullptr},
                              {"Color", 0, kUnit, nullptr}, {"Width", 0, 12, nullptr}, {"Sync", 2, kUnit, nullptr},
                              {"Output", 0, 14, nullptr}};

// These are row positions in the two parameter tables above, the first for type 85 and the next
// line's for type 86. Moving or inserting a row means changing them too, since setParameter
// compares against them.
constexpr int kDimensionMode = 2;
constexpr int kRate = 1, kDepthParam = 2, kMode = 3, kColor = 9, kSync = 11;

// The last four numbers of a row describe the tempo sync: the "Rate" row, the "Sync" row, the sync
// table and a model parameter. Type 85 has rows 8 and 10, table 3 and parameter 38, the one after
// kSpeed[0].
const StompUnitTable kTables[] = {
    {85, "Dimension Chorus", 13, kDimensionParams, 13, kModels, 1, -1, {-1, -1, -1}, 0.5f, {-1, -1}, "", false, 8,
     10, 3, 38},
    {86, "Chameleon Chorus", 13, kChameleonParams, 13, kModels, 1, -1, {-1, -1, -1}, 0.5f, {-1, -1}, "", false, 1,
     11, 3, 38},
};

// Returns null for a type without a row. The constructors dereference the result unchecked, so
// rows 85 and 86 must stay.
const StompUnitTable* chorusTableFor (int type)
{
    for (const auto& t : kTables)
        if (t.type == type) return &t;
    return nullptr;
}
} // namespace

EffDimensionChorus::EffDimensionChorus() : RateSyncTableUnit (*chorusTableFor (85))
{
    if (TPublicEffect* model = models[0])
    {
        // No row of kDimensionParams leads to these parameters, so what is set here stays in force
        // while the unit is used.
        for (int p : {kInputMode, kEqOn, kDualOn}) model->setParameter (p, 0.0f, 0);
        for (int p : kEnvelopeAmounts[0]) model->setParameter (p, 0.5f, 0);
    }
    applyDefaults();
}

void EffDimensionChorus::setParameter (int index, float value)
{
    RateSyncTableUnit::setParameter (index, value);
    if (index != kDimensionMode || std::isnan (value) || models[0] == nullptr) return;
    // Item n of 1..4 presses mode button n alone; item 0 (or any other) releases all four.
    const int n = paramToInt (getParameter (index));
    // All four buttons are written each time, which releases the one pressed before: item 3 sends
    // 1 to parameter 35 and 0 to 33, 34 and 36.
    for (int button = 1; button <= 4; ++button)
        models[0]->setParameter (kDimensionMode1 + button - 1, button == n ? 1.0f : 0.0f, 0);
}

EffChameleonChorus::EffChameleonChorus() : RateSyncTableUnit (*chorusTableFor (86))
{
    if (TPublicEffect* model = models[0])
    {
        // The input mode is left out here, unlike in the other unit, because this unit's "Mode"
        // drives it.
        for (int p : {kEqOn, kDualOn}) model->setParameter (p, 0.0f, 0);
        // The third dimension button, parameter 35, stays pressed; this unit has no control that
        // reaches the buttons.
        for (int button = 0; button < 4; ++button)
            model->setParameter (kDimensionMode1 + button, button == 2 ? 1.0f : 0.0f, 0);
        for (const auto& section : kEnvelopeAmounts)
            for (int p : section) model->setParameter (p, 0.5f, 0);
        for (int p : {kDimensionAmount, kEnsembleAmount, kSymphonicAmount}) model->setParameter (p, 1.0f, 0);
    }
    applyDefaults();
}

void EffChameleonChorus::setParameter (int index, float value)
{
    // These five have kUnit in the table, so their way to the model is written out below. The
    // others take the ordinary table route.
    const bool spread = index == kRate || index == kDepthParam || index == kMode || index == kColor || index == kSync;
    if (!spread)
    {
        RateSyncTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    // Stored only; the sections take the value below (the rate does not pass the rate-sync path).
    EffModule::setParameter (index, value);
    const float v = getParameter (index);
    TPublicEffect* model = models[0];
    if (model == nullptr) return;
    if (index == kMode)
    {
        // Items 0, 1 and 2 become 0, 0.5 and 1.
        model->setParameter (kInputMode, float (paramToInt (v)) * 0.5f, 0);
        return;
    }
    for (int s = 0; s < 3; ++s)
    {
        switch (index)
        {
            case kRate:
                // The speed and the parameter after it get the same value, 37 and 38 for the first
                // section.
                model->setParameter (kSpeed[s], v, 0);
                model->setParameter (kSpeed[s] + 1, v, 0);
                break;
            // Depth keeps a floor: 0 sends 0.025, 0.5 sends 0.5125 and 1 sends 1.
            case kDepthParam: model->setParameter (kDepth[s], 0.975f * v + 0.025f, 0); break;
            case kColor: model->setParameter (kShape[s], v, 0); break;
            // Only "Sync" gets here, as "Mode" has already returned and the other indexes never
            // reach the loop.
            default: model->setParameter (kSyncSwitch[s], v, 0); break;
        }
    }
}

int EffChameleonChorus::currentSection() { return std::clamp (paramToInt (getParameter (kMode)), 0, 2); }

void EffChameleonChorus::getParameterDisplay (int index, char* text, float value)
{
    TPublicEffect* model = models[0];
    const float v = getParameter (index);
    const int s = currentSection();
    if (index == kRate && getParameter (kSync) >= 0.5f)
    {
        // Table 3 has 16 entries, hence 15 steps: a rate of 0.5 gives 7.5, rounds to 8 and shows
        // "1/4".
        const int k = std::clamp (int (std::lround (v * 15.0f)), 0, 15);
        std::snprintf (text, kTextSize, "%s", syncTableEntry (3, k));
    }
    else if (index == kRate && model != nullptr)
        std::snprintf (text, kTextSize, "%.2f", double (model->setParameter (kSpeed[s], v, 1)));
    else if (index == kDepthParam)
        std::snprintf (text, kTextSize, "%.1f", double (100.0f * v));
    else if (index == kColor && model != nullptr)
        std::snprintf (text, kTextSize, "%.1f", double (model->setParameter (kShape[s], v, 1)));
    else if (index == kSync)
        std::snprintf (text, kTextSize, "%s", v >= 0.5f ? "ON" : "OFF");
    else
        RateSyncTableUnit::getParameterDisplay (index, text, value);
}

void registerChorusUnits()
{
    registerStompTableType<chorusTableFor, 85, EffDimensionChorus>();
    registerStompTableType<chorusTableFor, 86, EffChameleonChorus>();
}
