// The library's VST 2 form, made through its entry VSTPluginMain as a VST 2 host makes it: every one of
// the 512 automation slots answers that it can be automated (a host discards automation of a slot that
// answers no), before and after a learn binds one; the bound slot then carries its parameter's name and
// the host's automation of it moves the parameter.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "plugin/KestrinMasterEngine.h"
#include "platform/vst2/Vst2Interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace
{
using MainCall = Vst2::AEffect* (*)(Vst2::audioMasterCallback);

constexpr int kSlots = 512;
constexpr int kBoundSlot = 3;

Vst2::VstIntPtr automationTestHost(Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void*,
                                   float)
{
    switch (opcode)
    {
    case Vst2::audioMasterVersion: return 2400;
    case Vst2::audioMasterGetSampleRate: return 48000;
    case Vst2::audioMasterGetBlockSize: return 512;
    default: return 0;
    }
}

/** A multi whose learns bind the master gain to automation slot kBoundSlot, as the engine writes it. */
std::string multiWithBoundSlot()
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    master.getMidiLearnManager()->addLearn(ZuzavUvivurEngine::kMasterGainId, kLearnHostAutomation, kBoundSlot, -1,
                                           false, false, false, nullptr, 0);
    XjString chunk;
    const int size = master.getChunk(chunk);
    master.cleanup();
    return size > 0 ? std::string(chunk.getText(), static_cast<size_t>(size)) : std::string();
}
} // namespace

class Vst2Automation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bundle's loader points the data and cache folders at fresh ones for the whole program.
        ASSERT_TRUE(sharedModule().isLoaded());
        // Kept loaded to the end of the process, as the bundle is.
        const std::string path = std::string(NIMBRA_VST3_BUNDLE_PATH) + "/Contents/x86_64-linux/Nimbra.so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<MainCall>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(automationTestHost);
        ASSERT_NE(effect, nullptr);
        dispatch(Vst2::effOpen);
        dispatch(Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(Vst2::effSetBlockSize, 0, 512);
        dispatch(Vst2::effMainsChanged, 0, 1);
    }
    void TearDown() override
    {
        if (effect != nullptr) dispatch(Vst2::effClose);
        if (library != nullptr) dlclose(library);
    }
    Vst2::VstIntPtr dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    /** The slots that answer that they cannot be automated. */
    std::vector<int> slotsRefusingAutomation()
    {
        std::vector<int> refused;
        for (int slot = 0; slot < kSlots; ++slot)
            if (dispatch(Vst2::effCanBeAutomated, slot) != 1) refused.push_back(slot);
        return refused;
    }

    void* library = nullptr;
    Vst2::AEffect* effect = nullptr;
};

TEST_F(Vst2Automation, EverySlotCanBeAutomatedBeforeAndAfterALearnBindsOne)
{
    EXPECT_EQ(effect->numParams, kSlots);
    EXPECT_EQ(slotsRefusingAutomation(), std::vector<int>{}) << "before the learn";
    // Indexes outside the slots are not parameters.
    EXPECT_EQ(dispatch(Vst2::effCanBeAutomated, kSlots), 0);
    EXPECT_EQ(dispatch(Vst2::effCanBeAutomated, -1), 0);

    const std::string text = multiWithBoundSlot();
    ASSERT_FALSE(text.empty());
    std::vector<char> chunk(text.begin(), text.end());
    ASSERT_EQ(dispatch(Vst2::effSetChunk, 0, static_cast<Vst2::VstIntPtr>(chunk.size()), chunk.data()), 1);
    EXPECT_EQ(slotsRefusingAutomation(), std::vector<int>{}) << "after the learn";

    // The slot is bound: it takes its parameter's name, and the host's automation moves the parameter.
    char name[64] = {};
    dispatch(Vst2::effGetParamName, kBoundSlot, 0, name);
    EXPECT_NE(std::string(name), std::to_string(kBoundSlot));
    EXPECT_NE(std::string(name), "");
    for (const float value : {0.25f, 0.75f})
    {
        effect->setParameter(effect, kBoundSlot, value);
        EXPECT_NEAR(effect->getParameter(effect, kBoundSlot), value, 0.01f);
    }
}
