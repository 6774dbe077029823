// The standalone program's parts that need no window: the internal plug-in format and its wrapper,
// the host play head, the hosted instrument's description and the processor graph's bookkeeping.

#include "standalone/core/HostAudioPlayHead.h"
#include "standalone/core/HostedInstrument.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/tests/StandaloneTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

/** JUCE's message manager for the test, without a window. */
class HostCore : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test and destroys it after the test body
    // has returned, so JUCE runs before the first plug-in is created and until the body's local
    // instances and graphs are gone.
    juce::ScopedJuceInitialiser_GUI juce;
};

juce::PluginDescription describe(juce::AudioPluginInstance& instance)
{
    juce::PluginDescription description;
    instance.fillInPluginDescription(description);
    return description;
}

} // namespace

// The order is part of the contract, since callers turn a type constant into an index into this
// list. Each entry is therefore compared by position and not merely looked up by name.
TEST_F(HostCore, InternalFormatListsItsNineTypesInOrder)
{
    InternalPluginFormat format;
    const char* const names[] = {"Audio Input", "MIDI Input",          "Audio Output", "MIDI Output", "Studio EQ",
                                 "Vintage EQ2", "Audio/MIDI Recorder", "Metronome",    "MIDI Learn"};
    const auto& types = format.getAllTypes();
    // This must stop the test on a mismatch, because the loop below indexes the nine names with
    // the size of the list and a tenth type would read past them.
    ASSERT_EQ(types.size(), 9u);
    for (size_t i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ(types[i].name, names[i]) << i;
        EXPECT_EQ(types[i].pluginFormatName, "Internal") << i;
    }
    // The type constants count from one while the list counts from zero, hence the subtraction.
    EXPECT_EQ(types[InternalPluginFormat::kMidiInput - 1].category, "I/O devices");
}

// The expected category follows the channels: no inputs but two outputs gives "Generator" for the
// metronome, while the recorder with two inputs and no outputs still counts as "Effect". "MIDI
// Learn" has no audio channels at all and is the one case described as an instrument.
TEST_F(HostCore, WrappedProcessorsDescribeThemselvesFromTheirChannels)
{
    InternalPluginFormat format;
    const struct
    {
        const char* name;
        const char* category;
        bool instrument;
        int ins;
        int outs;
    } cases[] = {{"Studio EQ", "Effect", false, 2, 2},
                 {"Audio/MIDI Recorder", "Effect", false, 2, 0},
                 {"Metronome", "Generator", false, 0, 2},
                 {"MIDI Learn", "Synth", true, 0, 0}};
    for (const auto& c : cases)
    {
        auto instance = format.createInstance(c.name);
        ASSERT_NE(instance, nullptr) << c.name;
        // What the format hands out must be the wrapper and not the bare inner processor; the bus
        // test below relies on this when it casts without a check.
        ASSERT_NE(dynamic_cast<InternalPlugin*>(instance.get()), nullptr) << c.name;
        const auto description = describe(*instance);
        EXPECT_EQ(description.name, c.name);
        EXPECT_EQ(description.fileOrIdentifier, c.name);
        EXPECT_EQ(description.manufacturerName, "JUCE");
        EXPECT_EQ(description.version, "1.2.2c");
        EXPECT_EQ(description.category, c.category) << c.name;
        EXPECT_EQ(description.isInstrument, c.instrument) << c.name;
        EXPECT_EQ(description.numInputChannels, c.ins) << c.name;
        EXPECT_EQ(description.numOutputChannels, c.outs) << c.name;
        // The id is derived from the name, so renaming a type also changes its id.
        EXPECT_EQ(description.uniqueId, juce::String(c.name).hashCode());
    }
}

TEST_F(HostCore, UnknownInternalNameFailsWithItsError)
{
    juce::AudioPluginFormatManager manager;
    // The manager takes ownership of the format, so it is allocated here and not deleted by the
    // test.
    manager.addFormat(new InternalPluginFormat());
    juce::PluginDescription wanted;
    wanted.name = "Reverb";
    wanted.pluginFormatName = "Internal";
    juce::String error;
    // The manager chooses the format by "Internal" and the format then rejects the name, so the
    // failure arrives as a null instance together with the error text. The direct call below has
    // no error argument and reports the same failure by null alone.
    EXPECT_EQ(manager.createPluginInstance(wanted, 48000.0, 512, error), nullptr);
    EXPECT_EQ(error, "Invalid internal plugin name");
    EXPECT_EQ(InternalPluginFormat().createInstance("Reverb"), nullptr);
}

TEST_F(HostCore, WrapperKeepsTheInnerBusesAndRefusesOtherCounts)
{
    // The format is a temporary that is gone after this statement, so the wrapper has to work
    // without the format that made it.
    auto wrapper = InternalPluginFormat().createInstance("Studio EQ");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getBusCount(true), 1);
    EXPECT_EQ(wrapper->getBusCount(false), 1);
    EXPECT_EQ(wrapper->getBusesLayout(), static_cast<InternalPlugin&>(*wrapper).getInner().getBusesLayout());
    auto layout = wrapper->getBusesLayout();
    // The inner processor has one output bus. A second one makes the count differ, and the wrapper
    // must refuse the layout even though each bus in it is plain stereo.
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(wrapper->checkBusesLayoutSupported(layout));
}

TEST_F(HostCore, PlayHeadFollowsTempoAndMetronome)
{
    HostAudioPlayHead head;
    auto info = head.getPosition();
    ASSERT_TRUE(info.hasValue());
    EXPECT_EQ(*info->getBpm(), 120.0);
    EXPECT_EQ(info->getTimeSignature()->numerator, 1);
    EXPECT_EQ(info->getTimeSignature()->denominator, 1);
    EXPECT_EQ(*info->getPpqPosition(), 0.0);
    EXPECT_FALSE(info->getIsPlaying());

    // The metronome has to be started before a position is set, because starting it puts the
    // position back to zero, as the end of this test shows.
    head.setMetronomeRunning(true);
    // Sample 44100 at 44100 Hz is one second, and one second at 120 beats per minute is two
    // quarter notes, the 2.0 expected below.
    head.setMetronomePosition(44100, 44100.0, 120.0);
    // The tempo changes after the position was set. The reported tempo becomes 90, but the
    // position stays at 2.0; recomputing one second at the new tempo would give 1.5.
    head.setTempo(90.0);
    info = head.getPosition();
    EXPECT_TRUE(info->getIsPlaying());
    EXPECT_DOUBLE_EQ(*info->getPpqPosition(), 2.0);
    EXPECT_DOUBLE_EQ(*info->getPpqPositionOfLastBarStart(), 2.0);
    EXPECT_DOUBLE_EQ(*info->getTimeInSeconds(), 1.0);
    EXPECT_EQ(*info->getBpm(), 90.0);

    // A stop keeps the position; the next start resets it.
    head.setMetronomeRunning(false);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getPpqPosition(), 2.0);
    head.setMetronomeRunning(true);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getPpqPosition(), 0.0);
}

namespace
{

/** A fresh HOME for the instrument's location, with JUCE's runtime. */
class HostedInstrumentPath : public StandaloneEnvironmentTest
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

} // namespace

TEST_F(HostedInstrumentPath, InstrumentDescriptionIsFixedAndItsPathOverridable)
{
    // A value inherited from the shell that runs the tests would override the path, so it is
    // cleared before the default is examined.
    unsetenv(HostedInstrument::kPathVariable);
    juce::PluginDescription description;
    juce::Image icon;
    HostedInstrument::createInstrumentDescription(description, icon);
    EXPECT_EQ(description.name, "Nimbra");
    EXPECT_EQ(description.pluginFormatName, "VST");
    EXPECT_EQ(description.category, "Synth");
    EXPECT_EQ(description.manufacturerName, "Halcyra");
    EXPECT_EQ(description.uniqueId, 0x4b737472);
    EXPECT_EQ(description.lastInfoUpdateTime.toMilliseconds(), 0x15fb8fb62f7LL);
    EXPECT_TRUE(description.isInstrument);
    EXPECT_EQ(description.numOutputChannels, 16);
    // With no override and no user bundle yet, the description falls back to the fixed path
    // although no library exists there. That lets the missing-library message name a place.
    EXPECT_EQ(description.fileOrIdentifier, HostedInstrument::kLibraryPath);
    EXPECT_EQ(HostedInstrument::getMissingTitle(), "Nimbra VST plugin not found");
    EXPECT_TRUE(HostedInstrument::getMissingMessage(description).contains(HostedInstrument::kLibraryPath));

    // The user's bundle in ~/.vst3, where the README's first command installs it, is found when the fixed
    // path holds none, and the message for a missing library names both places.
    const juce::File user(folder + "/home/.vst3/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so");
    EXPECT_EQ(HostedInstrument::getUserLibraryPath(), user.getFullPathName());
    EXPECT_TRUE(HostedInstrument::getMissingMessage(description).contains(user.getFullPathName()));
    ASSERT_TRUE(user.getParentDirectory().createDirectory());
    // The file holds plain text and not a real library, so the lookup can go by the file's
    // existence alone and must not load it.
    ASSERT_TRUE(user.replaceWithText("library"));
    HostedInstrument::createInstrumentDescription(description, icon);
    // The fixed path is searched before the user's bundle, so a machine with a bundle installed
    // there could not show the fallback; the test stops here with the reason.
    ASSERT_FALSE(juce::File(HostedInstrument::kLibraryPath).exists()) << "a bundle at the fixed path comes first";
    EXPECT_EQ(description.fileOrIdentifier, user.getFullPathName());

    // The user's bundle still exists at this point, so the result shows that the variable wins
    // over it. The path is taken as given, without the test creating such a file.
    setenv(HostedInstrument::kPathVariable, "/tmp/elsewhere/Nimbra.so", 1);
    HostedInstrument::createInstrumentDescription(description, icon);
    EXPECT_EQ(description.fileOrIdentifier, "/tmp/elsewhere/Nimbra.so");
    // The environment belongs to the process and not to the fixture, so the variable is removed
    // before other tests run.
    unsetenv(HostedInstrument::kPathVariable);
}

TEST_F(HostCore, GraphWithoutInstrumentKeepsItsOtherNodes)
{
    // The override makes the instrument unavailable even on a machine where it is installed. It
    // can be cleared right after the description is built, because the description already carries
    // the path.
    setenv(HostedInstrument::kPathVariable, "/nonexistent/Nimbra.so", 1);
    juce::PluginDescription description;
    juce::Image icon;
    HostedInstrument::createInstrumentDescription(description, icon);
    unsetenv(HostedInstrument::kPathVariable);

    juce::AudioPluginFormatManager manager;
    // The description asks for the "VST" format, so it is registered too; what fails is then the
    // absent library and not an unknown format.
    manager.addFormat(new juce::VSTPluginFormat());
    manager.addFormat(new InternalPluginFormat());
    PluginGraph graph(manager);
    // False reports the missing instrument and does not mean an empty graph: the six internal
    // nodes are still there.
    EXPECT_FALSE(graph.buildDefaultGraph(description));
    EXPECT_FALSE(graph.hasInstrument());
    for (int id : {2, 3, 4, 6, 7, 8})
        EXPECT_NE(graph.getProcessorForNode(id), nullptr) << id;
    // Id 5 stays vacant and the later nodes keep 6, 7 and 8 instead of moving up, so ids mean the
    // same with or without an instrument.
    EXPECT_EQ(graph.getProcessorForNode(5), nullptr);
    // The construction zeros stand: the defaults are applied only once the instrument exists.
    EXPECT_EQ(graph.getHostParameter(HostParameterIndex::kRecFilesToSave), 0.0f);

    // Positions are fractions from 0 to 1 and each coordinate is clamped separately, so 1.7
    // becomes 1.0 and -0.2 becomes 0.0. An unknown id such as 42 reads as the origin.
    graph.setNodePosition(4, {1.7, -0.2});
    EXPECT_EQ(graph.getNodePosition(4), juce::Point<double>(1.0, 0.0));
    EXPECT_EQ(graph.getNodePosition(3), juce::Point<double>(0.17, 0.8548));
    EXPECT_EQ(graph.getNodePosition(42), juce::Point<double>());
    EXPECT_NE(graph.getKeyboardState(), nullptr);
    EXPECT_EQ(graph.getRecorderState(), 0);
}

TEST_F(HostCore, HostParametersRoundTripThroughTheirSettingsForm)
{
    juce::AudioPluginFormatManager manager;
    // No format is registered and no graph is built, since host parameters work without any node.
    PluginGraph graph(manager);
    graph.setHostParameter(HostParameterIndex::kMetVolume, 0.25f, false);
    graph.setHostParameter(HostParameterIndex::kRecFilesToSave, 3.0f, false);
    graph.setHostParameter(HostParameterIndex::kTempo, 97.0f, false);
    const auto settings = graph.createHostParametersXml(false);
    EXPECT_EQ(settings->getStringAttribute("metVolume"), "0.25");
    EXPECT_EQ(settings->getStringAttribute("recFilesToSave"), "3");
    EXPECT_FALSE(settings->hasAttribute("tempo"));
    // The tempo is absent from these settings, yet setting it has already reached the play head.
    EXPECT_EQ(*graph.getPlayHead().getPosition()->getBpm(), 97.0);

    PluginGraph restored(manager);
    restored.restoreHostParameters(*settings, false);
    EXPECT_EQ(restored.getHostParameter(HostParameterIndex::kMetVolume), 0.25f);
    EXPECT_EQ(restored.getHostParameter(HostParameterIndex::kRecFilesToSave), 3.0f);
    // An element with another tag is ignored as a whole and leaves the restored values untouched,
    // instead of resetting them.
    restored.restoreHostParameters(juce::XmlElement("OTHER"), false);
    EXPECT_EQ(restored.getHostParameter(HostParameterIndex::kMetVolume), 0.25f);
    EXPECT_EQ(restored.getHostParameter(42), 0.0f);
}

TEST_F(HostCore, SessionOfInternalNodesReadsBackWithItsIdsLayoutsAndConnections)
{
    setenv(HostedInstrument::kPathVariable, "/nonexistent/Nimbra.so", 1);
    juce::PluginDescription description;
    juce::Image icon;
    HostedInstrument::createInstrumentDescription(description, icon);
    juce::AudioPluginFormatManager manager;
    manager.addFormat(new juce::VSTPluginFormat());
    manager.addFormat(new InternalPluginFormat());
    PluginGraph graph(manager);
    EXPECT_FALSE(graph.buildDefaultGraph(description));
    const int midi = PluginGraph::kMidiChannel;
    // (Without an audio device the output node has no channels to connect to.)
    const int links[][4] = {{2, midi, 8, midi}, {8, midi, 6, midi}, {4, 0, 6, 0}, {4, 1, 6, 1}};
    // Each row gives source id, source channel, destination id and destination channel: MIDI runs
    // from 2 through 8 to 6, and the two audio channels of 4 go to 6.
    for (const auto& l : links)
        ASSERT_TRUE(graph.getGraph().addConnection({{juce::AudioProcessorGraph::NodeID(static_cast<juce::uint32>(l[0])), l[1]},
                                                    {juce::AudioProcessorGraph::NodeID(static_cast<juce::uint32>(l[2])), l[3]}}));
    graph.setHostParameter(HostParameterIndex::kTempo, 88.0f, false);
    const auto written = graph.createSessionXml();
    ASSERT_NE(written, nullptr);

    // The Studio EQ's "uid" is removed: it comes back under the next free id and the connections
    // naming 4 are dropped; its saved layout without inputs takes its input bus away.
    auto* eq = written->getChildByAttribute("uid", "4");
    ASSERT_NE(eq, nullptr);
    eq->removeAttribute("uid");
    eq->getChildByName("LAYOUT")->getChildByName("INPUTS")->deleteAllChildElements();
    written->getChildByName("HOSTPARAMETERS")->removeAttribute("tempo");
    // The copy repeats the first connection in the document, to show that a duplicate does no harm
    // on reading. The parent element takes ownership of it.
    written->addChildElement(new juce::XmlElement(*written->getChildByName("CONNECTION")));
    const auto text = written->toString().toStdString();

    SessionDocument document;
    SessionDocumentReader reader = PluginGraph::makeSessionReader();
    // The session is read from its text and not from the XML tree, so the written form itself is
    // tested. The text stays in a local because the reader is given a pointer into it.
    ASSERT_TRUE(reader.read(text.data(), text.size(), document)) << reader.getError();
    unsetenv(HostedInstrument::kPathVariable);
    // Both switches are turned on after the session was written, so the zeros checked at the end
    // can only come from the restore.
    graph.setHostParameter(HostParameterIndex::kMetOnOff, 1.0f, false);
    graph.setHostParameter(HostParameterIndex::kTapTempo, 1.0f, false);
    // The session goes into the graph that still holds the old nodes, so id 4 being empty
    // afterwards shows that they were replaced and not merged.
    graph.restoreSession(document);

    for (int id : {2, 3, 6, 7, 8})
        EXPECT_NE(graph.getProcessorForNode(id), nullptr) << id;
    EXPECT_EQ(graph.getProcessorForNode(4), nullptr);
    // The highest id in the document is 8, so the equaliser without an id receives 9. It keeps its
    // saved position and its output bus.
    auto* moved = graph.getProcessorForNode(9);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->getName(), "Studio EQ");
    EXPECT_EQ(moved->getBusCount(true), 0);
    EXPECT_EQ(moved->getBusCount(false), 1);
    EXPECT_EQ(graph.getNodePosition(9), juce::Point<double>(0.2712, 0.4899));
    // Of the written connections only those between surviving ids remain, the duplicate once.
    for (const auto& c : graph.getGraph().getConnections())
    {
        EXPECT_NE(c.source.nodeID.uid, 4u);
        EXPECT_NE(c.destination.nodeID.uid, 4u);
    }
    EXPECT_TRUE(graph.getGraph().isConnected({{juce::AudioProcessorGraph::NodeID(2), PluginGraph::kMidiChannel},
                                              {juce::AudioProcessorGraph::NodeID(8), PluginGraph::kMidiChannel}}));
    // Left are 2 to 8 and 8 to 6. The two audio links named 4 and are dropped, not redirected to
    // 9.
    EXPECT_EQ(graph.getGraph().getConnections().size(), 2u);
    EXPECT_NE(graph.getKeyboardState(), nullptr);
    // Without a tempo the tempo stays; the metronome and the tap trigger are off.
    EXPECT_EQ(graph.getHostParameter(HostParameterIndex::kTempo), 88.0f);
    EXPECT_EQ(graph.getHostParameter(HostParameterIndex::kMetOnOff), 0.0f);
    EXPECT_EQ(graph.getHostParameter(HostParameterIndex::kTapTempo), 0.0f);
}
