// A rack unit's type heard through the plug-in: chosen by host automation (on the audio thread) in a part's
// racks, the new unit is built off the audio thread and sounds as the same type chosen on the editor's
// thread does, with its modulated values too, and again after a state restore into a fresh instance.

#include "tools/vst3-host/tests/SineMultiShellTest.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "control/MidiLearnManager.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
/** A fuzz: at its defaults it turns the held sine's level into strong odd harmonics. */
constexpr int kFuzzType = 35;
constexpr int kTypeAutomationSlot = 13;
/** Bands around the held note's fundamental and its third and fifth harmonics (Hz). */
constexpr std::array<double, 2> kHarmonicBands[] = {{420.0, 460.0}, {1300.0, 1340.0}, {2180.0, 2220.0}};

KestrinEngine& firstPartOf(Vst3HostPlugin& plugin)
{
    auto* shell = dynamic_cast<VST3_Processor*>(plugin.getComponent());
    auto* master = dynamic_cast<ZuzavUvivurEngine*>(shell->getEngine());
    return *dynamic_cast<KestrinEngine*>(master->getPart(0));
}

/** Renders blocks until slot 0 of the rack holds a unit of type (type 0: none); false after 5 s. */
bool waitForType(Vst3HostPlugin& plugin, EffRack& rack, int type)
{
    return renderUntil(plugin, [&] { return rack.getSlotType(0) == type && (rack.getUnit(0) != nullptr) == (type != 0); });
}

/** Holds A4 for 0.6 s and answers the levels (dB) of the left output in kHarmonicBands from 0.2 s to 0.5 s. */
std::vector<double> heldHarmonics(Vst3HostPlugin& plugin)
{
    return heldA4BandLevels(plugin, {std::begin(kHarmonicBands), std::end(kHarmonicBands)});
}

/** Each band of heard within 3 dB of expected; a band expected below -80 dB stays below -60 dB. */
void expectHarmonicsNear(const std::vector<double>& heard, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t b = 0; b < heard.size(); ++b)
    {
        if (expected[b] < -80.0)
            EXPECT_LT(heard[b], -60.0) << what << ", band " << b;
        else
            EXPECT_NEAR(heard[b], expected[b], 3.0) << what << ", band " << b;
    }
}

class RackTypeAutomationListening : public SineMultiShellTest
{
};
} // namespace

TEST_F(RackTypeAutomationListening, ATypeTheHostAutomatesInAPartRackIsHeardAsTheEditorsAndAfterARestore)
{
    KestrinEngine& part = firstPartOf(*plugin);
    struct RackCase
    {
        const char* name;
        int first;
        EffRack& (*rack)(KestrinEngine& part);
    };
    const RackCase racks[] = {
        {"part rack", kPartRackBase, [](KestrinEngine& p) -> EffRack& { return p.getPartRack(); }},
        {"layer A rack", kLayerBase + 198, [](KestrinEngine& p) -> EffRack& { return p.getLayer(0).getRack(); }}};
    MidiLearnManager& learns = *master().getMidiLearnManager();
    const std::vector<double> dry = heldHarmonics(*plugin);
    for (const RackCase& c : racks)
    {
        SCOPED_TRACE(c.name);
        // The reference: the editor's thread chooses the type, and the editor sets the type's defaults.
        part.setParameter(c.first, intToParam(kFuzzType));
        part.setParameter(c.first + 1, 1.0f);
        for (int k = 0; k < getEffectParamCount(kFuzzType); ++k)
            part.setParameter(c.first + 2 + k, getEffectParamDefault(kFuzzType, k));
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), kFuzzType));
        const std::vector<double> editor = heldHarmonics(*plugin);
        EXPECT_GT(editor[1], dry[1] + 20.0) << "the fuzz makes a third harmonic the sine lacks";

        // Emptied (the slot keeps its values), then the host's automation chooses the type on the audio thread.
        part.setParameter(c.first, 0.0f);
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), 0));
        expectHarmonicsNear(heldHarmonics(*plugin), dry, "emptied");
        const int flat = ZuzavUvivurEngine::partFlatId(0) + c.first;
        learns.addLearn(flat, kLearnHostAutomation, kTypeAutomationSlot, -1, false, false, false, nullptr, 0);
        plugin->getParameterChanges().set(kTypeAutomationSlot, 0,
                                          learns.hostValueForParam(flat, intToParam(kFuzzType)));
        EXPECT_TRUE(waitForType(*plugin, c.rack(part), kFuzzType)) << "the automated type is built";
        EXPECT_EQ(paramToInt(part.getParameter(c.first)), kFuzzType);
        expectHarmonicsNear(heldHarmonics(*plugin), editor, "automated");

        // Saved and restored into a fresh instance, the automated type is heard again.
        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_TRUE(waitForType(restored, c.rack(firstPartOf(restored)), kFuzzType));
        expectHarmonicsNear(heldHarmonics(restored), editor, "after a restore");

        learns.removeLearnsForParam(flat);
        part.setParameter(c.first, 0.0f);
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), 0));
    }
}

TEST_F(RackTypeAutomationListening, AModulatedValueOfATypeTheHostAutomatesIsHeardAsTheEditorsAndAfterARestore)
{
    KestrinEngine& part = firstPartOf(*plugin);
    struct RackCase
    {
        const char* name;
        int first;
        EffRack& (*rack)(KestrinEngine& part);
    };
    const RackCase racks[] = {
        {"part rack", kPartRackBase, [](KestrinEngine& p) -> EffRack& { return p.getPartRack(); }},
        {"layer A rack", kLayerBase + 198, [](KestrinEngine& p) -> EffRack& { return p.getLayer(0).getRack(); }}};
    MidiLearnManager& learns = *master().getMidiLearnManager();
    ModMatrix& matrix = part.getModMatrix();
    for (const RackCase& c : racks)
    {
        SCOPED_TRACE(c.name);
        // The fuzz's "Level" (P2) low at 0.2, raised by the note's velocity through routing 0 (depth 0.75).
        const int level = c.first + 2 + 2;
        part.setParameter(c.first, intToParam(kFuzzType));
        part.setParameter(c.first + 1, 1.0f);
        for (int k = 0; k < getEffectParamCount(kFuzzType); ++k)
            part.setParameter(c.first + 2 + k, getEffectParamDefault(kFuzzType, k));
        part.setParameter(level, 0.2f);
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), kFuzzType));
        const std::vector<double> unmodulated = heldHarmonics(*plugin);
        part.setParameter(kRoutingBase, intToParam(matrix.indexOfSourceName("Velo") + 1));
        part.setParameter(kRoutingBase + 1, intToParam(matrix.indexOfTargetId(level) + 1));
        part.setParameter(kRoutingBase + 3, 0.75f);
        const std::vector<double> editor = heldHarmonics(*plugin);
        EXPECT_GT(editor[0], unmodulated[0] + 6.0) << "the routing raises the fuzz's level";

        // Emptied (the slot keeps its values and its routing), then the host's automation chooses the type.
        part.setParameter(c.first, 0.0f);
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), 0));
        const int flat = ZuzavUvivurEngine::partFlatId(0) + c.first;
        learns.addLearn(flat, kLearnHostAutomation, kTypeAutomationSlot, -1, false, false, false, nullptr, 0);
        plugin->getParameterChanges().set(kTypeAutomationSlot, 0,
                                          learns.hostValueForParam(flat, intToParam(kFuzzType)));
        EXPECT_TRUE(waitForType(*plugin, c.rack(part), kFuzzType)) << "the automated type is built";
        expectHarmonicsNear(heldHarmonics(*plugin), editor, "automated, modulated");

        // Saved and restored into a fresh instance, the modulated unit is heard again.
        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_TRUE(waitForType(restored, c.rack(firstPartOf(restored)), kFuzzType));
        expectHarmonicsNear(heldHarmonics(restored), editor, "after a restore");

        learns.removeLearnsForParam(flat);
        part.setParameter(kRoutingBase + 1, 0.0f);
        part.setParameter(c.first, 0.0f);
        ASSERT_TRUE(waitForType(*plugin, c.rack(part), 0));
    }
}
