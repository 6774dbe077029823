// The instrument's library driven through its VST 2 entry, as the standalone program's hosting does:
// dlopen, VSTPluginMain, open, rate and block, a note through effProcessEvents, processReplacing.

#include "standalone/core/tests/StandaloneTestSupport.h"

#include "foundation/testing/SignalChecks.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "platform/vst2/Vst2Events.h"
#include "platform/vst2/Vst2HostMessages.h"
#include "standalone/core/tests/X11HostWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

using MainCall = Vst2::AEffect* (*)(Vst2::audioMasterCallback);

/** The window sizes the effect asked the host for (audioMasterSizeWindow), in order. */
std::vector<std::pair<int, int>>& sizeRequests()
{
    static std::vector<std::pair<int, int>> requests;
    return requests;
}

// Declared with <cstdint>'s pointer-sized integer, as a host written against the binary interface declares it:
// the effect calls it through a pointer of its own type, which must be the very same type.
std::intptr_t entryTestHost(Vst2::AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void*, float)
{
    switch (opcode)
    {
    case Vst2::audioMasterVersion: return 2400;
    case Vst2::audioMasterGetSampleRate: return 48000;
    case Vst2::audioMasterGetBlockSize: return 512;
    case Vst2::audioMasterSizeWindow: sizeRequests().emplace_back(index, static_cast<int>(value)); return 1;
    default: return 0;
    }
}

/** The library opened and one effect made through its entry; closed and unloaded at the end. */
class Vst2Entry : public StandaloneEnvironmentTest
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        // Kept loaded to the end of the process, so that the other tests' process-wide state is not
        // unloaded under them; the unload itself has its own test, in a process of its own.
        load(RTLD_NODELETE);
    }
    void load(int flags)
    {
        library = dlopen(builtInstrumentLibrary().c_str(), RTLD_NOW | RTLD_LOCAL | flags);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<MainCall>(dlsym(library, "VSTPluginMain"));
    }
    void TearDown() override
    {
        if (effect != nullptr) dispatch(Vst2::effClose);
        if (library != nullptr) dlclose(library);
        StandaloneEnvironmentTest::TearDown();
    }
    Vst2::VstIntPtr dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void create()
    {
        ASSERT_NE(entry, nullptr);
        effect = entry(entryTestHost);
        ASSERT_NE(effect, nullptr);
        dispatch(Vst2::effOpen);
        dispatch(Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(Vst2::effSetBlockSize, 0, 512);
        dispatch(Vst2::effMainsChanged, 0, 1);
    }
    /** Renders frames in blocks of 512 into 18 outputs; returns output 0 (pair A left). */
    std::vector<float> render(int frames)
    {
        std::vector<std::vector<float>> channels(18, std::vector<float>(512));
        std::vector<float*> outputs;
        for (auto& c : channels)
            outputs.push_back(c.data());
        std::vector<float> left;
        for (int done = 0; done < frames; done += 512)
        {
            effect->processReplacing(effect, nullptr, outputs.data(), 512);
            left.insert(left.end(), channels[0].begin(), channels[0].end());
        }
        return left;
    }
    void sendMidi(int status, int data1, int data2)
    {
        Vst2::VstMidiEvent event;
        makeVstMidiEvent(event, status, data1, data2, 0);
        Vst2::VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<Vst2::VstEvent*>(&event);
        dispatch(Vst2::effProcessEvents, 0, 0, &events);
    }

    void* library = nullptr;
    MainCall entry = nullptr;
    Vst2::AEffect* effect = nullptr;
};

/** The effect with a private X display for its editor. */
class Vst2EntryEditor : public Vst2Entry
{
protected:
    XvfbDisplay display{1600, 1200};

    /** The editor's rectangle as effEditGetRect answers it, as width and height; 0 x 0 when refused. */
    std::pair<int, int> editorSize()
    {
        Vst2::ERect* rect = nullptr;
        if (dispatch(Vst2::effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr) return {0, 0};
        return {rect->right - rect->left, rect->bottom - rect->top};
    }
};

/** The sanitizer build's leak check, absent from the other builds. */
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

/** The library loaded, used and unloaded as a host that scans its plug-ins does: nothing kept loaded. */
class Vst2EntryUnload : public Vst2Entry
{
protected:
    void SetUp() override { StandaloneEnvironmentTest::SetUp(); }

    /**
        Opens the editor in a window of a private display, idles and closes it, closes the effect and
        unloads the library, twice (a scanning host loads it again). The process's exit code: 0, 1 when a
        step failed, 2 when the library stayed loaded, 3 when the leak check found memory no longer reachable.
    */
    int editAndUnload()
    {
        XvfbDisplay display{1600, 1200};
        if (!display.isRunning()) return 1;
        for (int round = 0; round < 2; ++round)
        {
            load(0);
            if (entry == nullptr) return 1;
            create();
            if (effect == nullptr) return 1;
            {
                X11HostWindow parent(1392, 804);
                if (parent.getId() == 0
                    || dispatch(Vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent.getId())) != 1)
                    return 1;
                for (int i = 0; i < 20; ++i)
                {
                    dispatch(Vst2::effEditIdle);
                    parent.drainEvents();
                }
                dispatch(Vst2::effEditClose);
            }
            dispatch(Vst2::effClose);
            effect = nullptr;
            dlclose(library);
            library = nullptr;
            if (dlopen(builtInstrumentLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 2;
        }
        StandaloneEnvironmentTest::TearDown();
        if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) return 3;
        return 0;
    }
};

} // namespace

TEST_F(Vst2EntryUnload, UnloadAfterTheEditorLeavesNoMemoryBehind)
{
    // In a process of its own, started afresh: only this library's loads and unloads are checked.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(editAndUnload()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(Vst2EntryEditor, AnswersTheSizeItOpensAtTakesTheWheelAndFitsTheRoomItIsGiven)
{
    ASSERT_TRUE(display.isRunning()) << display.getError();
    create();
    // The content of 1160 x 670 at the default magnification of 1.2, before any window exists.
    const auto before = editorSize();
    EXPECT_EQ(before, std::make_pair(1392, 804));

    // A host that sizes its window once, from that answer: the editor opens at that size and asks for no other.
    X11HostWindow parent(before.first, before.second);
    ASSERT_NE(parent.getId(), 0u);
    sizeRequests().clear();
    ASSERT_EQ(dispatch(Vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent.getId())), 1);
    for (int i = 0; i < 20; ++i)
    {
        dispatch(Vst2::effEditIdle);
        parent.drainEvents();
    }
    EXPECT_EQ(editorSize(), before);
    for (const auto& request : sizeRequests())
        EXPECT_EQ(request, before);

    // The host's wheel message reaches the control under the pointer: over the window's corner no control
    // lies and the message is not used; across the window, controls use a notch.
    const auto idle = [&] {
        for (int i = 0; i < 5; ++i)
        {
            dispatch(Vst2::effEditIdle);
            parent.drainEvents();
        }
    };
    const auto wheel = [this] {
        return dispatch(Vst2::effVendorSpecific, Vst2HostMessages::kWheelIndex, Vst2HostMessages::kWheelValue, nullptr,
                        1.0f);
    };
    parent.movePointer(2, 2);
    EXPECT_EQ(wheel(), 0);
    // On a loaded machine the editor may still be laying out its page: the sweep is made again until a control
    // takes a notch, for a few seconds at most.
    int used = 0;
    const auto sweepDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do
    {
        for (int y = before.second / 16; y < before.second && used == 0; y += before.second / 8)
            for (int x = before.first / 24; x < before.first && used == 0; x += before.first / 12)
            {
                parent.movePointer(x, y);
                const auto answer = wheel();
                EXPECT_TRUE(answer == 0 || answer == 1) << answer;
                if (answer == 1) ++used;
                idle();
            }
    } while (used == 0 && std::chrono::steady_clock::now() < sweepDeadline);
    EXPECT_GT(used, 0);

    // The room the program gives the window: the largest magnification of the editor's menu (0.8 to 2.0)
    // that fits, never a larger one.
    const struct
    {
        int width, height;
        Vst2::VstIntPtr answer;
        std::pair<int, int> size;
    } rooms[] = {{1392, 804, 1, {1392, 804}}, {1300, 750, 1, {1276, 737}}, {1366, 650, 1, {1043, 602}},
                 {1000, 700, 1, {928, 536}},  {900, 700, 0, {928, 536}},   {2000, 2000, 1, {928, 536}}};
    // (A room too small for any magnification leaves the window at the smallest: 0.8, here already.)
    for (const auto& r : rooms)
    {
        Vst2::ERect room{0, 0, static_cast<Vst2::VstInt16>(r.height), static_cast<Vst2::VstInt16>(r.width)};
        sizeRequests().clear();
        EXPECT_EQ(dispatch(Vst2::effVendorSpecific, Vst2HostMessages::kFitIndex, 0, &room), r.answer) << r.width;
        EXPECT_EQ(editorSize(), r.size) << r.width << " x " << r.height;
        // A window that changed asked its host for the new size.
        if (!sizeRequests().empty()) EXPECT_EQ(sizeRequests().back(), r.size);
        idle();
    }

    // Closed, the editor answers its opening size again (the fitting left the stored magnification alone),
    // and the wheel message goes nowhere and answers 1 as any other.
    dispatch(Vst2::effEditClose);
    EXPECT_EQ(editorSize(), before);
    EXPECT_EQ(wheel(), 1);
}

TEST_F(Vst2Entry, ExportsTheEntryAndNoMain)
{
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(library, "main"), nullptr);
}

TEST_F(Vst2Entry, DeclaresTheInstrumentsShape)
{
    create();
    EXPECT_EQ(effect->magic, Vst2::kEffectMagic);
    EXPECT_EQ(effect->uniqueID, ('K' << 24) | ('s' << 16) | ('t' << 8) | 'r');
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 512);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 18);
    EXPECT_NE(effect->flags & Vst2::effFlagsIsSynth, 0);
    EXPECT_NE(effect->flags & Vst2::effFlagsCanReplacing, 0);
    EXPECT_NE(effect->flags & Vst2::effFlagsProgramChunks, 0);

    char text[256] = {};
    EXPECT_EQ(dispatch(Vst2::effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Nimbra");
    EXPECT_EQ(dispatch(Vst2::effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Halcyra");
    EXPECT_EQ(dispatch(Vst2::effGetPlugCategory), Vst2::kPlugCategSynth);

    Vst2::VstPinProperties pin{};
    ASSERT_EQ(dispatch(Vst2::effGetOutputProperties, 17, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Nimbra I");
    EXPECT_EQ(pin.flags, Vst2::kVstPinIsActive | Vst2::kVstPinIsStereo);
    EXPECT_EQ(dispatch(Vst2::effGetOutputProperties, 18, 0, &pin), 0);

    const struct
    {
        const char* text;
        Vst2::VstIntPtr answer;
    } canDos[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1}, {"sendVstEvents", -1}};
    for (const auto& c : canDos)
        EXPECT_EQ(dispatch(Vst2::effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;

    // The host's wheel message without an open editor answers 1.
    const Vst2::VstInt32 stCA = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
    const Vst2::VstIntPtr whee = ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e';
    EXPECT_EQ(dispatch(Vst2::effVendorSpecific, stCA, whee, nullptr, 1.0f), 1);
}

TEST_F(Vst2Entry, UnboundSlotsAnswerTheirDefaults)
{
    create();
    // Find a slot no engine parameter is bound to: it reads 0.1 and is named by its number.
    char name[64] = {};
    for (int slot = 511; slot >= 0; --slot)
    {
        if (effect->getParameter(effect, slot) != 0.1f) continue;
        dispatch(Vst2::effGetParamName, slot, 0, name);
        EXPECT_EQ(std::string(name), std::to_string(slot));
        return;
    }
    ADD_FAILURE() << "no unbound slot";
}

TEST_F(Vst2Entry, NoteThroughProcessEventsIsHeardAtItsPitch)
{
    create();
    // The multi arrives as the host's chunk (the library may already hold its folders from an earlier load),
    // in a buffer of exactly its size: no terminating zero follows it.
    const std::string text = sineMultiChunk();
    ASSERT_FALSE(text.empty());
    std::vector<char> sine(text.begin(), text.end());
    ASSERT_EQ(dispatch(Vst2::effSetChunk, 0, static_cast<Vst2::VstIntPtr>(sine.size()), sine.data()), 1);
    render(2048);
    sendMidi(0x90, 69, 100);
    const std::vector<float> held = render(48000 / 2);
    // The note sounds as late as the delay the entry reported when it was switched on.
    EXPECT_EQ(effect->initialDelay, 32);
    const auto onset = std::find_if(held.begin(), held.end(), [](float s) { return std::fabs(s) > 1.0e-3f; });
    EXPECT_GE(onset - held.begin(), effect->initialDelay);
    EXPECT_LT(onset - held.begin(), effect->initialDelay + 8);
    const float peak = *std::max_element(held.begin(), held.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_GT(std::fabs(peak), 0.05f);
    EXPECT_LT(std::fabs(peak), 1.0f);
    EXPECT_NEAR(risingZeroCrossingFrequency(held, 4800, 48000.0), 440.0, 440.0 * 0.01);

    // The chunk round trip keeps the effect alive and rendering.
    void* chunk = nullptr;
    const auto size = dispatch(Vst2::effGetChunk, 0, 0, &chunk);
    ASSERT_GT(size, 0);
    ASSERT_NE(chunk, nullptr);
    const std::string copy(static_cast<const char*>(chunk), static_cast<size_t>(size));
    EXPECT_EQ(dispatch(Vst2::effSetChunk, 0, size, const_cast<char*>(copy.data())), 1);
}
