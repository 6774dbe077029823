// The plug-in renders with flush-to-zero and denormals-are-zero set, whatever the host's thread has,
// and hands the host's thread back with the host's own setting of the two modes.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessShell.h"

#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3Processor.h"

#include <atomic>

#if defined(__x86_64__)
#include <xmmintrin.h>

using namespace Steinberg;

namespace
{
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
constexpr unsigned kModes = kFlushToZero | kDenormalsAreZero;
/** The exception flags, which any computation may raise. */
constexpr unsigned kFlags = 0x003F;

/** The host thread's modes the tests start from: none, either one, both. */
constexpr unsigned kCallerModes[] = {0, kFlushToZero, kDenormalsAreZero, kModes};

/** Sets the calling thread's modes for its life and restores the thread's register after. */
class CallerModes
{
public:
    explicit CallerModes(unsigned modes) : saved(_mm_getcsr()) { _mm_setcsr((saved & ~kModes) | modes); }
    ~CallerModes() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

/** The product's processor, noting the control register while the master renders (it asks this
 * callback once per block). */
class ModeProbeProcessor : public KestrinVST3_Processor
{
public:
    ModeProbeProcessor() : KestrinVST3_Processor(NimbraPluginIds::kControllerClass) {}
    int isOfflineRendering() override
    {
        duringRender.store(_mm_getcsr());
        return KestrinVST3_Processor::isOfflineRendering();
    }
    static inline std::atomic<unsigned> duringRender{0};
};

FUnknown* makeModeProbe(void*)
{
    return static_cast<Vst::IAudioProcessor*>(new ModeProbeProcessor());
}

class Vst3DenormalMode : public InProcessShellTest
{
protected:
    ProcessorMaker processorMaker() override { return &makeModeProbe; }
};
} // namespace

TEST_F(Vst3DenormalMode, RenderFlushesDenormalsAndTheCallersModesComeBack)
{
    for (unsigned modes : kCallerModes)
    {
        SCOPED_TRACE(modes);
        const CallerModes caller(modes);
        const unsigned before = _mm_getcsr();
        ModeProbeProcessor::duringRender.store(0);
        plugin->getEvents().addNoteOn(0, 0, 60, 0.8f);
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        EXPECT_EQ(ModeProbeProcessor::duringRender.load() & kModes, kModes);
        EXPECT_EQ(_mm_getcsr() & ~kFlags, before & ~kFlags);
    }
}

using Vst3BundleDenormalMode = PluginTest;

TEST_F(Vst3BundleDenormalMode, TheCallersModesComeBack)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    for (unsigned modes : kCallerModes)
    {
        SCOPED_TRACE(modes);
        const CallerModes caller(modes);
        const unsigned before = _mm_getcsr();
        plugin->getEvents().addNoteOn(0, 0, 60, 0.8f);
        ASSERT_EQ(plugin->process(512), kResultOk);
        EXPECT_EQ(_mm_getcsr() & ~kFlags, before & ~kFlags);
    }
}
#endif
