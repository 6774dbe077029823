// Life cycle, buses and speaker arrangements through the host, in the orders hosts use.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/Vst3HostRender.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using Vst3Lifecycle = PluginTest;

// Each round takes the pair down controller first and brings it up processor first, then
// configures, plays and stops it. Three rounds show that the second and third restart work as well
// as the first.
TEST_F(Vst3Lifecycle, RepeatedTerminateAndInitializeKeepsWorking)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(controller()->terminate(), kResultOk);
        EXPECT_EQ(component()->terminate(), kResultOk);
        EXPECT_EQ(component()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
        EXPECT_EQ(controller()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
        // The controller stays paired with its processor through the cycle.
        EXPECT_EQ(controller()->getParameterCount(), 3098);
        // A round that left its old timer registered would show here as a count of 2, so this
        // checks that terminate removes the timer and initialize adds exactly one.
        EXPECT_EQ(context->getTimerCount(), 1);
        ASSERT_TRUE(plugin->setup(48000.0, 512));
        // The value alternates 1.0, 0.0, 1.0 over the rounds, so a value left from the round
        // before can't pass the check after the block.
        plugin->getParameterChanges().set(3097, 0, round % 2 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(plugin->process(512), kResultOk);
        EXPECT_EQ(controller()->getParamNormalized(3097), round % 2 == 0 ? 1.0 : 0.0);
        // VST3 expects a component to be inactive before it is terminated, so the round stops the
        // instance before the next one starts with terminate.
        plugin->stop();
    }
}

TEST_F(Vst3Lifecycle, ControllerDrainsOnTheHostRunLoop)
{
    // The controller passes edits from other threads to the host on the run loop's timer.
    EXPECT_EQ(context->getTimerCount(), 1);
    // Nothing has edited a parameter yet, so a timer run by hand must reach the component handler
    // with no calls at all.
    context->runTimers();
    EXPECT_TRUE(plugin->getComponentHandler().takeCalls().empty());
    plugin->destroy();
    // Destroying the plugin must take its timer off the run loop, or the host would later call
    // into a deleted object.
    EXPECT_EQ(context->getTimerCount(), 0);
}

// Only the processor is cycled here. The same controller object goes from 3098 parameters to 0 and
// back to 3098, without being terminated or created again itself.
TEST_F(Vst3Lifecycle, ProcessorReinitializedAfterTerminateKeepsItsController)
{
    EXPECT_EQ(component()->terminate(), kResultOk);
    // While the processor is down the controller answers without it.
    EXPECT_EQ(controller()->getParameterCount(), 0);
    EXPECT_EQ(component()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    EXPECT_EQ(controller()->getParameterCount(), 3098);
}

TEST_F(Vst3Lifecycle, ControllerMayTerminateBeforeOrAfterTheProcessor)
{
    // Processor first: the controller takes over the engine and deletes it.
    EXPECT_EQ(component()->terminate(), kResultOk);
    EXPECT_EQ(controller()->terminate(), kResultOk);
    // Both halves are down at this point. The processor is initialised first, so that its engine
    // exists when the controller comes up and is asked for its parameters.
    EXPECT_EQ(component()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    EXPECT_EQ(controller()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    EXPECT_EQ(controller()->getParameterCount(), 3098);
    // A matching parameter count only shows that the two are paired; setting up and rendering a
    // block shows that the new engine also runs.
    ASSERT_TRUE(plugin->setup(44100.0, 256));
    EXPECT_EQ(plugin->process(256), kResultOk);
    // Controller first, then the processor: the processor deletes its engine itself,
    // and a processor terminating after its controller leaves the engine to it.
    plugin->stop();
    EXPECT_EQ(controller()->terminate(), kResultOk);
    EXPECT_EQ(component()->terminate(), kResultOk);
    EXPECT_EQ(component()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    EXPECT_EQ(controller()->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    EXPECT_EQ(controller()->getParameterCount(), 3098);
    ASSERT_TRUE(plugin->setup(44100.0, 256));
    EXPECT_EQ(plugin->process(256), kResultOk);
}

TEST_F(Vst3Lifecycle, ActivationAndProcessingInEveryValidOrder)
{
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor()->setupProcessing(setup), kResultOk);
    // The direct call above informs only the processor. The host wrapper needs its own set-up too,
    // because the process calls below go through its buffers.
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    // The loop begins with setActive(true), so the instance has to be inactive when it is entered.
    plugin->stop();
    // setActive around setProcessing, repeatedly, and setProcessing toggled while active.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(component()->setActive(true), kResultOk);
        EXPECT_EQ(processor()->setProcessing(true), kResultOk);
        // 128 frames is well below the maximum of 512 given at set-up; a host may send any block
        // size up to that maximum.
        EXPECT_EQ(plugin->process(128), kResultOk);
        EXPECT_EQ(processor()->setProcessing(false), kResultOk);
        EXPECT_EQ(processor()->setProcessing(true), kResultOk);
        EXPECT_EQ(plugin->process(128), kResultOk);
        EXPECT_EQ(processor()->setProcessing(false), kResultOk);
        EXPECT_EQ(component()->setActive(false), kResultOk);
    }
    // A new setup while inactive, then active without processing and back.
    setup.sampleRate = 96000.0;
    // VST3 allows setupProcessing only while the component is inactive, which the last step of the
    // loop has ensured.
    EXPECT_EQ(processor()->setupProcessing(setup), kResultOk);
    EXPECT_EQ(component()->setActive(true), kResultOk);
    EXPECT_EQ(component()->setActive(false), kResultOk);
}

TEST_F(Vst3Lifecycle, BusesAreConsistent)
{
    EXPECT_EQ(component()->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component()->getBusCount(kEvent, kOutput), 0);
    EXPECT_EQ(component()->getBusCount(kAudio, kInput), 0);
    const int32 outputs = component()->getBusCount(kAudio, kOutput);
    EXPECT_EQ(outputs, 9);

    BusInfo info{};
    ASSERT_EQ(component()->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(toUtf8(info.name), "0 Input Event Bus");
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.mediaType, kEvent);
    EXPECT_EQ(info.direction, kInput);
    for (int32 i = 0; i < outputs; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(component()->getBusInfo(kAudio, kOutput, i, info), kResultOk);
        // The letter follows the index: bus 0 is "A Output Audio Bus" and bus 8, the last of the
        // nine, is "I Output Audio Bus".
        EXPECT_EQ(toUtf8(info.name), std::string(1, static_cast<char>('A' + i)) + " Output Audio Bus");
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
        // Even buses are switched on and odd ones off, so both requests are seen to be accepted.
        EXPECT_EQ(component()->activateBus(kAudio, kOutput, i, i % 2 == 0), kResultOk);
    }
    // Valid indices run from 0 to 8. The index 9 and the -1 below lie just outside either end, and
    // the two checks after them ask for a second event bus and for an audio input, neither of
    // which exists.
    EXPECT_EQ(component()->getBusInfo(kAudio, kOutput, outputs, info), kResultFalse);
    EXPECT_EQ(component()->getBusInfo(kAudio, kOutput, -1, info), kResultFalse);
    EXPECT_EQ(component()->getBusInfo(kEvent, kInput, 1, info), kResultFalse);
    EXPECT_EQ(component()->getBusInfo(kAudio, kInput, 0, info), kResultFalse);

    RoutingInfo in{};
    RoutingInfo out{};
    EXPECT_EQ(component()->getRoutingInfo(in, out), kResultOk);
    // In VST3 routing a channel of -1 stands for all channels of the bus.
    EXPECT_EQ(out.channel, -1);
}

TEST_F(Vst3Lifecycle, SpeakerArrangementsAnsweredHonestly)
{
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor()->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    // There is no audio input bus, yet the call succeeds and answers with an empty arrangement
    // instead of failing.
    ASSERT_EQ(processor()->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kEmpty);

    SpeakerArrangement stereo[9];
    for (auto& a : stereo)
        a = SpeakerArr::kStereo;
    // This is the one request that fits: no inputs and nine stereo outputs.
    EXPECT_EQ(processor()->setBusArrangements(nullptr, 0, stereo, 9), kResultOk);

    SpeakerArrangement withMono[9];
    for (auto& a : withMono)
        a = SpeakerArr::kStereo;
    withMono[3] = SpeakerArr::kMono;
    // One mono bus among nine is enough to have the whole request refused.
    EXPECT_EQ(processor()->setBusArrangements(nullptr, 0, withMono, 9), kResultFalse);
    // Counts that match neither bus list are refused.
    SpeakerArrangement oneInput = SpeakerArr::kStereo;
    EXPECT_EQ(processor()->setBusArrangements(&oneInput, 1, stereo, 3), kResultFalse);
    EXPECT_EQ(processor()->setBusArrangements(nullptr, 0, stereo, 3), kResultFalse);
    // Here the output count is right, so the extra input alone causes the refusal.
    EXPECT_EQ(processor()->setBusArrangements(&oneInput, 1, stereo, 9), kResultFalse);
    // The refused requests changed nothing.
    ASSERT_EQ(processor()->getBusArrangement(kOutput, 3, arrangement), kResultOk);
    // Bus 3 is the one that was asked to become mono, so a partly applied request would show here.
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
}

TEST_F(Vst3Lifecycle, ProcessesThirtyTwoBitSamplesOnly)
{
    EXPECT_EQ(processor()->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(processor()->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
    // Rate and block size are the ones accepted elsewhere in these tests, which leaves the 64-bit
    // sample size as the reason for the refusal.
    EXPECT_EQ(processor()->setupProcessing(setup), kResultFalse);
    EXPECT_EQ(processor()->getLatencySamples(), 32u); // the 32-frame processing of the master buses
    EXPECT_EQ(processor()->getTailSamples(), 0u);

    IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ(processor()->queryInterface(IProcessContextRequirements::iid,
                                          reinterpret_cast<void**>(&requirements)),
              kResultOk);
    // No flags means that the processor asks the host for no process context fields such as tempo
    // or position.
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    // queryInterface handed out a counted reference, which the caller has to give back.
    requirements->release();
}

TEST_F(Vst3Lifecycle, SecondProcessorPairsWithTheSecondController)
{
    // Two processors created before any controller: controllers take them oldest first.
    IPluginFactory* factory = sharedModule().getFactory();
    PClassInfo processorInfo{};
    PClassInfo controllerInfo{};
    // The classes are picked by position in the factory, 1 for the processor and 2 for the
    // controller, so reordering the factory's class list would break this test.
    factory->getClassInfo(1, &processorInfo);
    factory->getClassInfo(2, &controllerInfo);
    IComponent* first = nullptr;
    IComponent* second = nullptr;
    ASSERT_EQ(factory->createInstance(processorInfo.cid, IComponent::iid, reinterpret_cast<void**>(&first)),
              kResultOk);
    ASSERT_EQ(factory->createInstance(processorInfo.cid, IComponent::iid, reinterpret_cast<void**>(&second)),
              kResultOk);
    first->initialize(static_cast<IHostApplication*>(context.get()));
    IEditController* firstController = nullptr;
    IEditController* secondController = nullptr;
    factory->createInstance(controllerInfo.cid, IEditController::iid,
                            reinterpret_cast<void**>(&firstController));
    factory->createInstance(controllerInfo.cid, IEditController::iid,
                            reinterpret_cast<void**>(&secondController));
    // Only the first processor is initialised (has an engine): its controller lists parameters.
    EXPECT_EQ(firstController->getParameterCount(), 3098);
    EXPECT_EQ(secondController->getParameterCount(), 3098);
    // A third controller finds no waiting processor.
    IEditController* third = nullptr;
    factory->createInstance(controllerInfo.cid, IEditController::iid, reinterpret_cast<void**>(&third));
    // Without a processor the controller still has to answer every call below: no parameters, no
    // MIDI mapping, a neutral 0.5 for a value and no view.
    EXPECT_EQ(third->getParameterCount(), 0);
    Vst::ParamID id = 0;
    IMidiMapping* mapping = nullptr;
    third->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping));
    // The mapping interface itself is present even without a processor; only the assignment asked
    // for next is refused.
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
    EXPECT_EQ(third->getParamNormalized(3097), 0.5);
    EXPECT_EQ(third->createView("editor"), nullptr);
    mapping->release();

    for (IEditController* c : {firstController, secondController, third})
    {
        c->terminate();
        c->release();
    }
    first->terminate();
    first->release();
    // The second processor was never initialised, so it is released without a terminate.
    second->release();
}

TEST_F(Vst3Lifecycle, ARefusedSetupLeavesTheHostWorking)
{
    // Refused before any set-up was accepted: nothing is rendered, nothing is read.
    EXPECT_FALSE(plugin->setup(1.0e9, 8192));
    EXPECT_EQ(renderNotes(*plugin, {{0, 4096, 60, 0.8f, 0}}, 8192, 8192).peak(), 0.0f);
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    const struct
    {
        double rate;
        int block;
    } refused[] = {{1.0e9, 8192}, {0.0, 4096}, {-48000.0, 1024}, {48000.0, 0}, {48000.0, -512}};
    // The list covers a rate that is too high, zero or negative, then a block size of zero or
    // below at a good rate. The bad rates come with blocks larger than 512, so a block size kept
    // from a refused call would be noticed.
    for (const auto& setup : refused)
    {
        SCOPED_TRACE(testing::Message() << setup.rate << " Hz, " << setup.block << " frames");
        EXPECT_FALSE(plugin->setup(setup.rate, setup.block));
        // The host keeps the buffers of the set-up it had and renders within them (the instance is stopped).
        EXPECT_EQ(plugin->getSampleRate(), 48000.0);
        EXPECT_EQ(plugin->getMaxBlockSize(), 512);
        // 8192 frames exceed the 512 the buffers were made for, so the host must reject the block
        // instead of writing past them.
        EXPECT_EQ(plugin->process(8192), kInvalidArgument);
        // The render is asked for blocks of 8192 as well, and must still deliver all 8192 frames
        // although the accepted maximum is 512.
        EXPECT_EQ(renderNotes(*plugin, {}, 8192, 8192).left.size(), 8192u);
    }
    // A sound set-up after the refusals plays.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    // At 48000 Hz this renders 0.4 seconds with the note held for the first 0.2. The peak has to
    // exceed 0.01, where the render before the first accepted set-up gave exactly 0.
    EXPECT_GT(renderNotes(*plugin, {{0, 9600, 60, 0.8f, 0}}, 19200, 512).peak(), 0.01f);
}
