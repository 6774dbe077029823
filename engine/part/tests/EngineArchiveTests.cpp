/*
 * Exercises how an engine saves and restores its state: single parameters, effect units, whole
 * archive files, default paths, preferences, preset files and effects bound to a rack. Most
 * archive tests write or parse a one-element XML text and pass that element to the engine. The
 * same archive method serves both directions, chosen by a bool argument, and its return code says
 * where a value came from. Reading depends on the engine's load mask, so a test sets it before it
 * reads. Where a test needs to see a call the engine makes, a local subclass overrides the virtual
 * method and records its arguments.
 */
#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
// Reads a one-element document from text and hands the element to the test.
struct ParsedElement
{
    // Declared ahead of archive, which is constructed with its address: members are built in
    // declaration order and destroyed in reverse, so text outlives archive.
    XjString text;
    ObjectArchive archive{&text};
    ArchiveElement document, element;

    explicit ParsedElement(const char* xml)
    {
        // Filled before openForRead, because the archive reads from this string.
        text = xml;
        archive.openForRead(document);
        document.nextChild(element);
    }
};

// Writes one element through the engine's archiving and answers the document text.
template <typename Body> XjString writeElement(Body body)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement element;
    archive.openForWrite(element);
    element.writeStart("E");
    // Runs while the start tag is still open, so the values body writes become attributes of E,
    // the form ParsedElement reads back.
    body(element);
    element.endStartTag();
    element.writeEnd("E");
    archive.close();
    return text;
}

// A file that can't be opened gives an empty string, the same answer as an empty file.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(EngineArchive, ValuesRoundTripAndMissingKeysTakeDefaults)
{
    RecordingEngine source;
    source.setParameter(10, 0.3f);
    source.setParameter(11, intToParam(7));
    const XjString text = writeElement(
        [&](ArchiveElement& e)
        {
            // Stepped values pass through intToParam and paramToInt, so 11 holds step 7 in its
            // parameter form, while 10 holds a plain float.
            source.archiveParameter(e, "cut", 10, 0.0f, true, nullptr, 1);
            source.archiveSteppedParameter(e, "mode", 11, 0, true, nullptr);
        });

    RecordingEngine target;
    target.setLoadMask(1);
    ParsedElement parsed(text.getText());
    EXPECT_EQ(target.archiveParameter(parsed.element, "cut", 10, 0.0f, false, nullptr, 1), 1);
    EXPECT_EQ(target.archiveSteppedParameter(parsed.element, "mode", 11, 0, false, nullptr), 1);
    // The result tells the cases apart: 1 for a value found under its own key, 0 for a missing
    // key, where the default given in the call (0.625) is stored in the parameter.
    EXPECT_EQ(target.archiveParameter(parsed.element, "absent", 12, 0.625f, false, nullptr, 1), 0);
    // Compared exactly, so the written text must keep enough digits to give back the same float.
    EXPECT_EQ(target.getParameter(10), 0.3f);
    EXPECT_EQ(paramToInt(target.getParameter(11)), 7);
    EXPECT_EQ(target.getParameter(12), 0.625f);

    // Without load-mask bit 0 nothing is read.
    RecordingEngine partial;
    partial.setLoadMask(0x2);
    // -1 means the read was skipped, unlike the 0 of a missing key.
    EXPECT_EQ(partial.archiveParameter(parsed.element, "cut", 10, 0.0f, false, nullptr, 1), -1);
    EXPECT_EQ(partial.getParameter(10), 0.0f);
}

TEST(EngineArchive, AlternateKeyIsReadAndReportedUnderItsName)
{
    RecordingEngine engine;
    RecordingArchiveListener listener;
    engine.setArchiveListener(&listener);
    engine.setLoadMask(1);
    ParsedElement parsed("<E old=\"0.5\"/>");
    // 2 means the value came from the alternate key. The listener is told "old", the key that
    // matched, not "new", the one asked for first.
    EXPECT_EQ(engine.archiveParameter(parsed.element, "new", 4, 0.0f, false, "old", 1), 2);
    EXPECT_EQ(engine.getParameter(4), 0.5f);
    ASSERT_EQ(listener.keys.size(), 1u);
    EXPECT_EQ(listener.keys[0], "old");

    // Preferring alternate keys writes under the alternate key and reads it first.
    engine.setPreferAlternateKeys(1);
    const XjString text =
        writeElement([&](ArchiveElement& e) { engine.archiveParameter(e, "new", 4, 0, true, "old", 1); });
    EXPECT_NE(std::string(text.getText()).find("old="), std::string::npos);
    // The two keys hold different values, so the result shows which was used: 0.75 comes from old,
    // 0.25 would come from new.
    ParsedElement both("<E new=\"0.25\" old=\"0.75\"/>");
    EXPECT_EQ(engine.archiveParameter(both.element, "new", 4, 0.0f, false, "old", 1), 2);
    EXPECT_EQ(engine.getParameter(4), 0.75f);
}

TEST(EngineArchive, TextParametersAreReportedButNeverApplied)
{
    RecordingEngine engine;
    RecordingArchiveListener listener;
    engine.setArchiveListener(&listener);
    engine.setLoadMask(1);
    // Differs from the 1.0 in the element, so an applied value would show. The call still returns
    // 1 and passes id 9 to the listener.
    engine.setParameter(9, 0.5f);
    ParsedElement parsed("<E act=\"1.0\"/>");
    EXPECT_EQ(engine.archiveTextParameter(parsed.element, "act", 9, false, nullptr), 1);
    EXPECT_EQ(engine.getParameter(9), 0.5f);
    ASSERT_EQ(listener.ids.size(), 1u);
    EXPECT_EQ(listener.ids[0], 9);
}

TEST(EngineArchive, EffectSlotTypesAreReadByNameWithLegacyNames)
{
    // Ruruv Avo is type 18, BPM Delay 26, Ultra Chorus 19 (with a header slider).
    struct Case
    {
        const char* xml;
        int type;
    };
    const Case cases[] = {
        {"<E Type=\"Ruruv Avo Simulator\"/>", 18},
        {"<E Type=\"BPMDelay\"/>", 26},
        {"<E Type=\"No Such Effect\"/>", 0},
        {"<E/>", 0},
    };
    for (const Case& c : cases)
    {
        RecordingEngine engine;
        engine.setLoadMask(1);
        // Starts from type 5 so that the 0 expected for an unknown or absent Type must have been
        // stored by the read, not left from before.
        engine.setParameter(100, intToParam(5));
        ParsedElement parsed(c.xml);
        engine.archiveEffectUnit(parsed.element, 100, false, false, 0);
        EXPECT_EQ(paramToInt(engine.getParameter(100)), c.type) << c.xml;
    }

    // A version-1 chorus whose P4 step is 1 reads as step 2; the header value is kept when asked.
    RecordingEngine engine;
    engine.setLoadMask(1);
    engine.setParameter(102, 0.9f);
    // Has no UltraChorusVersion attribute, which makes it version 1.
    XjString xml("<E Type=\"Ultra Chorus\" P0=\"0.1\" P4=\"");
    xml.appendFormat("%.2f", static_cast<double>(intToParam(1)));
    xml.append("\" Active=\"1.0\"/>");
    ParsedElement parsed(xml.getText());
    engine.archiveEffectUnit(parsed.element, 100, false, true, 0);
    EXPECT_EQ(paramToInt(engine.getParameter(100)), 19);
    // With base 100 the type is at 100, Active at 101 and Pn at 102 + n. P0="0.1" would therefore
    // land on 102, but the fourth argument is true here and the earlier 0.9 stays. P4 lands on
    // 106.
    EXPECT_EQ(engine.getParameter(102), 0.9f);
    EXPECT_EQ(paramToInt(engine.getParameter(106)), 2);
    EXPECT_EQ(engine.getParameter(101), 1.0f);

    const XjString text =
        writeElement([&](ArchiveElement& e) { engine.archiveEffectUnit(e, 100, true, false, 0); });
    EXPECT_NE(std::string(text.getText()).find("Type=\"Ultra Chorus\""), std::string::npos);
    // The written version sets this element apart from the one above, whose P4 step had to move
    // from 1 to 2.
    EXPECT_NE(std::string(text.getText()).find("UltraChorusVersion=\"2\""), std::string::npos);
}

TEST(EngineArchive, ReadArchiveLockedSetsTheLoadingFlagWhileContentsAreRead)
{
    struct Reader : RecordingEngine
    {
        void archiveContents(ArchiveElement&, int, bool writing, void*) override
        {
            sawLoading = isLoading();
            sawWriting = writing;
        }
        // Both flags start at the opposite of the expected value, so the checks also fail if
        // archiveContents isn't called.
        bool sawLoading = false;
        bool sawWriting = true;
    } engine;
    engine.setArchivedNameText("old");
    ArchiveElement element;
    engine.readArchiveLocked(element, 0, nullptr);
    EXPECT_TRUE(engine.sawLoading);
    EXPECT_FALSE(engine.sawWriting);
    EXPECT_FALSE(engine.isLoading());
    XjString name;
    // The name set before the read is gone afterwards: 0 means there is none.
    EXPECT_EQ(engine.getArchivedName(name), 0);
}

TEST(EngineArchive, ArchiveFilesAreReplacedWholeOrNotAtAll)
{
    struct Chunky : RecordingEngine
    {
        int getChunk(XjString& text) override
        {
            text = chunk.c_str();
            return static_cast<int>(chunk.size());
        }
        int setChunk(const char* text, int) override
        {
            // Ignores the length and copies up to the terminating zero, so the text must be
            // zero-terminated.
            read = text;
            return 1;
        }
        std::string chunk = "<Doc a=\"1\"/>";
        std::string read;
    } engine;
    const std::string folder = makeTempFolder("archive-files");
    const std::string path = folder + "/state.xml";
    // Puts other content in place first, so that the next check shows a replacement and not just a
    // new file.
    ASSERT_TRUE(writeFileAtomically(path.c_str(), "old", 3));
    EXPECT_EQ(engine.writeArchiveFile(path.c_str()), 1);
    EXPECT_EQ(fileText(path), engine.chunk);
    EXPECT_EQ(engine.readArchiveFile(path.c_str(), 1), 1);
    EXPECT_EQ(engine.read, engine.chunk);
    EXPECT_EQ(engine.readArchiveFile((folder + "/missing.xml").c_str(), 1), 0);
    EXPECT_EQ(engine.writeArchiveFile((folder + "/no/such/folder/state.xml").c_str()), 0);
    EXPECT_EQ(fileText(path), engine.chunk);
}

TEST(EngineArchive, DefaultPathsAndFactoryNames)
{
    struct Product : RecordingEngine
    {
        int getProductInfo(XjString*, XjString*, XjString* extension, XjString*, int*, XjString* multiWord,
                           XjString*) override
        {
            // The pointers are tested because a caller may pass null for the texts it doesn't
            // want.
            if (extension != nullptr) *extension = "nbr";
            if (multiWord != nullptr) *multiWord = " multi";
            return 1;
        }
    } engine;
    XjString data, path;
    engine.getDataFolder(data);
    EXPECT_TRUE(std::string(data.getText()).find("Halcyra/TESSEL/Shared Data/") != std::string::npos)
        << data.getText();
    // Indexed by kind. The extension "nbr" follows ".mlt_" in each name, and " multi" brings its
    // own leading space.
    const char* expected[] = {"Defaults/default multi.mlt_nbr", "Defaults/initial multi.mlt_nbr",
                              "Defaults/Factory/default factory.mlt_nbr"};
    for (int kind = 0; kind < 3; ++kind)
    {
        engine.getDefaultMultiPath(path, kind);
        EXPECT_EQ(std::string(path.getText()), std::string(data.getText()) + expected[kind]);
    }
    engine.getDefaultMidiLearnPath(path, true);
    EXPECT_TRUE(std::string(path.getText()).ends_with("Settings Library/Presets/MIDI Learn/Default.midiLrn"));

    engine.setFactoryRelativeNames("/x/Settings Library/Patches/Factory/Keys/Soft/Piano.ptc", false);
    XjString folder, file;
    engine.getFactoryFolder(folder);
    engine.getFactoryFileName(file);
    // What follows "Patches/Factory/" is split at its last slash into the folder "Keys/Soft" and
    // the file "Piano.ptc". With true as second argument the folder comes back empty.
    EXPECT_STREQ(folder.getText(), "Keys/Soft");
    EXPECT_STREQ(file.getText(), "Piano.ptc");
    engine.setFactoryRelativeNames("/x/Settings Library/Patches/Factory/Keys/Soft/Piano.ptc", true);
    engine.getFactoryFolder(folder);
    EXPECT_STREQ(folder.getText(), "");
}

TEST(EngineArchive, ParameterPreferencesKeepTheValueInTheCLocale)
{
    RecordingEngine engine;
    engine.syncParameterPreference("TestAbsentPreference", 5, 0.75f, false);
    EXPECT_EQ(engine.getParameter(5), 0.75f);
    engine.setParameter(6, 0.125f);
    engine.syncParameterPreference("TestStoredPreference", 6, 0.0f, true);
    // Cleared between storing and reading, so 0.125 can only come from the stored preference, as
    // the default is 0 too.
    engine.setParameter(6, 0.0f);
    engine.syncParameterPreference("TestStoredPreference", 6, 0.0f, false);
    EXPECT_EQ(engine.getParameter(6), 0.125f);

    XjString text("kept");
    // There is no default argument here: when the preference is absent the caller's text stays as
    // it was.
    engine.syncTextPreference("TestAbsentText", text, false);
    EXPECT_STREQ(text.getText(), "kept");
}

TEST(EngineArchive, PresetFilesAreReadOnlyUnderTheirRootElement)
{
    struct Preset : PresetReaderWriter
    {
        int readPreset(ArchiveElement& root, int id) override
        {
            readId = id;
            maskDuringRead = engine->getLoadMask();
            return root.getIntOr("v", -1);
        }
        void writePreset(ArchiveElement& element, int, const char* rootName) override
        {
            element.writeStart(rootName);
            element.writeInt("v", 42);
            element.endStartTag();
            element.writeEnd(rootName);
        }
        RecordingEngine* engine = nullptr;
        int readId = -1;
        int maskDuringRead = 0;
    };
    RecordingEngine engine;
    Preset preset;
    preset.engine = &engine;
    const std::string path = makeTempFolder("presets") + "/one.xml";
    ASSERT_EQ(engine.writePresetToFile(preset, 3, path.c_str(), "TESSELEffect"), 1);
    // Lacks bit 0, without which values aren't read. The engine sets the mask to 1 for the length
    // of the read and puts 0x40 back afterwards.
    engine.setLoadMask(0x40);
    EXPECT_EQ(engine.readPresetFromFile(preset, 3, path.c_str(), "TESSELEffect"), 42);
    EXPECT_EQ(preset.maskDuringRead, 1);
    EXPECT_EQ(engine.getLoadMask(), 0x40);
    preset.readId = -1;
    // This root name begins with the one in the file, so a comparison of the prefix alone would
    // accept it. On a mismatch the result is 0 and readPreset isn't called, which leaves readId at
    // -1.
    EXPECT_EQ(engine.readPresetFromFile(preset, 3, path.c_str(), "TESSELEffectRack"), 0);
    EXPECT_EQ(preset.readId, -1);
}

TEST(EngineArchive, BindingARackSlotSetsTheTypeAndHandsTheUnitTheEngine)
{
    struct Unit : EffModule
    {
        explicit Unit(int) : EffModule(kMaxParameters) {}
    };
    registerEffectType(40, "Bound Unit", false, [](int t) -> EffModule* { return new Unit(t); });
    setEffectTypeCanBypass(40, true);

    struct Presets : RecordingEngine
    {
        // Stands in for loading a file and records the base, so a test can see whether a preset
        // was requested.
        int loadEffectPresetFile(const char*, int base, int, int) override
        {
            loadedBase = base;
            return 1;
        }
        int loadedBase = -1;
    } engine;
    EffRack rack(4);
    float value = 0.0f;
    // The last argument is the offset from the unit's base id 200: 0 is the type, and the unit's
    // own parameters start at 2, hence the first id 202. value is also an output and receives the
    // type.
    engine.bindEffectUnit(rack, 1, "Bound Unit", 200, value, 0);
    EXPECT_EQ(paramToInt(value), 40);
    EXPECT_EQ(paramToInt(engine.getParameter(200)), 40);
    EXPECT_EQ(engine.loadedBase, 200);
    ASSERT_NE(rack.getUnit(1), nullptr);
    EXPECT_EQ(rack.getUnit(1)->getEngineCallback(), &engine);
    EXPECT_EQ(rack.getUnit(1)->getFirstParameterId(), 202);

    // The same type again changes nothing and loads no preset.
    engine.loadedBase = -1;
    engine.bindEffectUnit(rack, 1, "Bound Unit", 200, value, 0);
    EXPECT_EQ(engine.loadedBase, -1);

    // A parameter: "Bypass" names preset 0 of a type that can be bypassed.
    float p = 0.7f;
    engine.bindEffectUnit(rack, 1, "Bypass", 200 + 2 + 3, p, 2 + 3);
    // The text decides the value: p came in as 0.7 and leaves as step 0. With a null text, as in
    // the next call, p is used as given.
    EXPECT_EQ(p, intToParam(0));
    EXPECT_EQ(rack.getUnit(1)->getParameter(3), intToParam(0));
    p = 0.3f;
    engine.bindEffectUnit(rack, 1, nullptr, 200 + 2 + 4, p, 2 + 4);
    EXPECT_EQ(rack.getUnit(1)->getParameter(4), 0.3f);

    // A unit reports its own change through the engine's callback.
    rack.getUnit(1)->getEngineCallback()->clientParameterChanged(5, 0.9f, rack.getUnit(1)->getFirstParameterId());
    // The callback adds the unit's parameter index to its first id: 202 + 5 = 207.
    EXPECT_EQ(engine.getParameter(207), 0.9f);
}
