/*
 * Drives a master through hardware profiles written to disk and checks what each one sets up: the
 * parser settings given to the learn table, the port that is opened, and the conversion of system
 * exclusive messages into controllers. A profile is first chosen by name and takes effect when
 * openHardwareSynthPort is called. A message sent after that passes through the converter and the
 * learn table to the parts, whose received events are then inspected. The converter factory and
 * port opener are static settings shared by all tests, so the fixture installs and removes them.
 */
#include "plugin/HardwareSynthInput.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
/** Turns F0 7D <controller> <value> F7 into one controller event on channel 1. */
class TestConverter : public MidiDevice
{
public:
    void convert(int length, const unsigned char* bytes, int channel, SysExEventList& out) override
    {
        // Any other length or id byte adds no event. The bytes F0 7D 14 63 F7 on channel 0 become
        // status B0, controller 20, value 99.
        if (length == 5 && bytes[1] == 0x7D) out.add(0xB0 | channel, bytes[2], bytes[3]);
    }
};

int convertersMade = 0;
std::string lastPort;

MidiDevice* makeConverter(const char* code, const char*)
{
    // A null answer means that there is no converter for this code.
    if (std::string(code) != "7D") return nullptr;
    ++convertersMade;
    return new TestConverter();
}

// A null name is a request to close and succeeds. Only "Port 1" opens, so a profile naming another
// port exercises the failure path.
bool openPort(HardwareSynthInput&, const char* name)
{
    lastPort = name != nullptr ? name : "(closed)";
    return name == nullptr || std::string(name) == "Port 1";
}

class MasterHardwareProfile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first so that the profiles folder asked for below lies in an empty tree and no
        // installed profile can be found.
        useFreshXdgFolders();
        HardwareSynthInput::setBackends(makeConverter, openPort);
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        master->setMidiLearnTable(&learn);
        // The tests look for one converted controller in all eight parts, so no part may be tied
        // to a channel of its own.
        for (int i = 0; i < 8; ++i)
            master->part(i).setMidiChannel(-1);
        XjString root;
        master->getHardwareProfilesFolder(root);
        profiles = root.getText();
    }
    void TearDown() override
    {
        master->setMidiLearnTable(nullptr);
        // The backends outlive the master, so they are reset here to keep them out of other tests.
        HardwareSynthInput::setBackends(nullptr, nullptr);
    }
    /** A profile folder below the profiles folder with its learn file and, when given, its attrib.txt. */
    std::string makeProfile(const std::string& sub, const std::string& name, const char* attributes)
    {
        const std::filesystem::path folder = std::filesystem::path(profiles) / sub;
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the master reads it.
        std::ofstream(folder / (name + ".midiLrn")) << "<ZuzavUvivur >\n</ZuzavUvivur>\n";
        if (attributes != nullptr)
            std::ofstream(folder / "attrib.txt") << "<HWP " << attributes << " >\n</HWP>\n";
        return folder.string();
    }
    void sendSysEx(const unsigned char* bytes, int length)
    {
        MasterEventList events;
        // Frame 7 is not zero, so a test can see that the converted event keeps the time of its
        // message.
        events.addSysEx(reinterpret_cast<const char*>(bytes), length, 7);
        master->processEvents(events.asVstEvents());
    }
    std::string error()
    {
        XjString text;
        // An empty string stands for no waiting message.
        return master->takeMessage(1, text) ? text.getText() : "";
    }

    // Declared before the master, so it is destroyed after the master that points to it.
    FakeLearnTable learn;
    std::unique_ptr<ToneMaster> master;
    std::string profiles;
};
} // namespace

// "yes" in either case means 0, and numbers from 0 to 31 stand for themselves. Anything else gives
// -1, including 32, the first number too large, and empty text.
TEST(MasterHardwareProfileParse, HiResCoarseMinimum)
{
    struct Case
    {
        const char* text;
        int expected;
    } cases[] = {{"yes", 0}, {"YES", 0}, {"0", 0},   {"no", -1}, {"No", -1},  {"12", 12},
                 {"1", 1},   {"31", 31}, {"32", -1}, {"40", -1}, {"abc", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ZuzavUvivurEngine::hiResCoarseMinimum(c.text), c.expected) << c.text;
}

TEST_F(MasterHardwareProfile, ConvertedSysExGoesThroughLearnsToTheParts)
{
    // The profile sits two folders deep, so it must be found by name below the profiles folder.
    // Each attribute differs from the defaults: "yesWithout38" clears require38, and hiRes 12
    // becomes coarseMin 12.
    makeProfile("Makers/Synth A", "Synth A",
                "NRPN=\"yesWithout38\" hiRes=\"12\" outside=\"no\" sixAfter38=\"yes\" sysex=\"yes\" "
                "manufacturerIDcode=\"7D\" synthDeviceName=\"Port 1\"");
    makeProfile("Other", "Synth B", "sysex=\"no\"");
    master->setHardwareProfileName("Synth A");
    master->openHardwareSynthPort();
    EXPECT_EQ(error(), "");
    ASSERT_EQ(learn.parserCalls, 1);
    EXPECT_FALSE(learn.parser.require38);
    EXPECT_TRUE(learn.parser.sixAfter38);
    EXPECT_EQ(learn.parser.coarseMin, 12);
    EXPECT_FALSE(learn.parser.outside);
    EXPECT_EQ(lastPort, "Port 1");

    // Matches the controller the message below converts to: status B0, channel 0, controller 20.
    learn.learns.push_back({0xB0, 0, 20});
    const unsigned char message[] = {0xF0, 0x7D, 20, 99, 0xF7};
    sendSysEx(message, 5);
    EXPECT_EQ(learn.applied.size(), 1u) << "the converted controller reached the learn table";
    for (int i = 0; i < 8; ++i)
    {
        bool found = false;
        // The part may have received other events as well, so the whole list is searched.
        for (const auto& r : master->part(i).received)
            found = found || (r.status == 0xB0 && r.d1 == 20 && r.d2 == 99 && r.frame == 7);
        EXPECT_TRUE(found) << i;
    }

    // With a converter open the channel setting is passed on to the learn table.
    master->setLearnChannels(1);
    EXPECT_EQ(learn.learnChannels, std::vector<int>{1});

    // A later profile without system exclusive closes the converter: the message is dropped.
    master->setHardwareProfileName("Synth B");
    master->openHardwareSynthPort();
    EXPECT_EQ(learn.parser.coarseMin, -1);
    // Events from the first message would otherwise be mistaken for a conversion by the closed
    // converter.
    for (int i = 0; i < 8; ++i)
        master->part(i).received.clear();
    sendSysEx(message, 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(master->part(i).received.empty() || master->part(i).received[0].status != 0xB0);
}

TEST_F(MasterHardwareProfile, WithoutAProfileNothingOpensOrConverts)
{
    // After a profile that pairs controllers and completes NRPNs without 38, a multi that names no
    // profile, or one that is not installed, gives the parser its defaults and closes the converter.
    makeProfile("Synth G", "Synth G",
                "NRPN=\"yesWithout38\" hiRes=\"0\" outside=\"no\" sixAfter38=\"yes\" sysex=\"yes\" "
                "manufacturerIDcode=\"7D\" synthDeviceName=\"Port 1\"");
    for (const char* name : {"Synth C" /* no such learn file */, ""})
    {
        SCOPED_TRACE(name);
        // Applied again in each round, so the defaults checked below must have been restored and
        // cannot simply be left from the start.
        master->setHardwareProfileName("Synth G");
        master->openHardwareSynthPort();
        ASSERT_EQ(learn.parser.coarseMin, 0);
        master->setHardwareProfileName(name);
        master->openHardwareSynthPort();
        // A missing profile is not reported, unlike a port that fails to open.
        EXPECT_EQ(error(), "");
        EXPECT_TRUE(learn.parser.require38);
        EXPECT_FALSE(learn.parser.sixAfter38);
        EXPECT_EQ(learn.parser.coarseMin, -1);
        EXPECT_TRUE(learn.parser.outside);
    }
    // Without a converter the learn table is not told of the channel.
    master->setLearnChannels(1);
    EXPECT_TRUE(learn.learnChannels.empty());
    const unsigned char message[] = {0xF0, 0x7D, 20, 99, 0xF7};
    sendSysEx(message, 5);
    for (int i = 0; i < 8; ++i)
        for (const auto& r : master->part(i).received)
            EXPECT_NE(r.status, 0xB0);
}

TEST_F(MasterHardwareProfile, FailuresAreShown)
{
    makeProfile("Synth D", "Synth D", "sysex=\"yes\" manufacturerIDcode=\"7D\" synthDeviceName=\"Port 9\"");
    master->setHardwareProfileName("Synth D");
    master->openHardwareSynthPort();
    EXPECT_EQ(error(), "Failed to open SysEx port for HW synth Synth D.  Synth may still be usable");

    // A profile folder without attrib.txt: the defaults apply.
    const std::string bare = makeProfile("Synth E", "Synth E", nullptr);
    master->setHardwareProfileName("Synth E");
    // Opening Synth D counted too, so the counter restarts to show that the defaults are handed
    // over exactly once.
    learn.parserCalls = 0;
    master->openHardwareSynthPort();
    EXPECT_EQ(error(), "Unable to find HW profile file " + bare + "/attrib.txt");
    EXPECT_EQ(learn.parserCalls, 1);
    EXPECT_TRUE(learn.parser.require38);
    EXPECT_EQ(learn.parser.coarseMin, -1);

    ZuzavUvivurEngine::HardwareProfile profile;
    // A missing folder makes the read fail, and the message names just the last part of the path.
    EXPECT_FALSE(master->readHardwareProfile((profiles + "/Missing Synth").c_str(), profile));
    EXPECT_EQ(error(), "Unable to find hardware profile data for Missing Synth");

    // An attribute file whose first element is not "HWP" leaves the defaults.
    const std::string other = makeProfile("Synth F", "Synth F", nullptr);
    std::ofstream(other + "/attrib.txt") << "<XYZ sysex=\"yes\" >\n</XYZ>\n";
    // The read still succeeds when the element is not recognised; the profile then holds "no" for
    // sysex and "yes" for nrpn.
    EXPECT_TRUE(master->readHardwareProfile(other.c_str(), profile));
    EXPECT_STREQ(profile.sysex.getText(), "no");
    EXPECT_STREQ(profile.nrpn.getText(), "yes");
}

TEST_F(MasterHardwareProfile, KnownModelConvertsWithoutAPort)
{
    // The models' own converters and no port: the synthesizer's SysEx through the host still converts.
    HardwareSynthInput::setBackends(nullptr, nullptr);
    master->setMidiLearnTable(nullptr);
    ZuzavUvivurEngine::HardwareProfile profile;
    profile.sysex = "yes";
    profile.synthDeviceName = "Radias";
    // No manufacturer code is given, so the converter is found by the device name alone.
    EXPECT_EQ(master->applyHardwareProfile("My Radias", profile), 1);
    const unsigned char message[] = {0xF0, 0x42, 0, 0, 0, 0, 0, 10, 0, 64, 0, 0xF7};
    sendSysEx(message, 12);
    std::vector<std::pair<int, int>> controllers;
    for (const auto& r : master->part(0).received)
        if (r.status == 0xB0) controllers.emplace_back(r.d1, r.d2);
    // The order matters: controllers 99 and 98 select the NRPN, here 44 * 128 + 56 = 5688, before
    // 6 and 38 carry its value, 0 * 128 + 64 = 64.
    EXPECT_EQ(controllers, (std::vector<std::pair<int, int>>{{99, 44}, {98, 56}, {6, 0}, {38, 64}}));

    profile.synthDeviceName = "Unknown Synth";
    EXPECT_EQ(master->applyHardwareProfile("Other", profile), 0) << "no converter for an unknown model";
}
