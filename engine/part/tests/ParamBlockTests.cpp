/*
 * Checks parameter blocks, which tie a run of engine parameter ids to names, keys and defaults.
 * The blocks with fixed layouts are queried directly, while a five-entry sample block goes through
 * definition, defaults and an archive round trip. Entry n of a block belongs to the engine id base
 * index plus n, so the tests set the base index before they apply defaults or archive. A recording
 * engine holds the values, and its listener notes which keys a read reports.
 */
#include "engine/part/ParamBlockExtended.h"
#include "engine/part/PartParamBlocks.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

namespace
{
// An extended block of five entries: a float, a stepped value, an entry without key,
// an integer and a momentary action.
class SampleExtendedBlock : public ParamBlockExtended
{
public:
    SampleExtendedBlock() : ParamBlockExtended(5) {}
    ParamDefinitionTable& definitionTable() override
    {
        static ParamDefinitionTable table;
        return table;
    }
    void defineParameters() override
    {
        // The table is one function-local static shared by the instances of this class, so its
        // entries must be defined once however many blocks exist. The lock keeps two threads from
        // both finding defined at 0.
        static std::mutex m;
        std::lock_guard<std::mutex> guard(m);
        ParamDefinitionTable& t = definitionTable();
        if (t.defined != 0) return;
        t.defined = 1;
        t.init(5);
        t.define(0, "lvl", "Level", 0, 0.75f);
        t.define(1, "mode", "Mode", 1, 3.0f);
        t.define(2, "", "Hidden", 0, 0.5f);
        t.define(3, "len", "Length", 5, 24000.0f);
        t.define(4, "go", "Go", 6, 0.0f);
        t.define(5, "over", "Beyond", 0, 1.0f); // beyond the count: ignored
    }
};
} // namespace

TEST(ParamBlock, NamesOutsideTheDefinitionsAreEmpty)
{
    EnvParamBlock env;
    // Starts non-empty, so a lookup that handed back the untouched buffer would fail the
    // empty-string checks.
    XjString text("x");
    EXPECT_STREQ(env.getParameterName(29, text, 0, nullptr), "");
    EXPECT_STREQ(env.getParameterName(-1, text, 1, nullptr), "");
    EXPECT_STREQ(env.getParameterKey(2, text), "");
    EXPECT_STREQ(env.getParameterKey(19, text), "attk");
    EXPECT_STREQ(env.getParameterName(19, text, 0, "A AmpEnv"), "A AmpEnvAttack");

    FilterParamBlock filter;
    EXPECT_EQ(filter.getParameterCount(), 11);
    FilterEnvParamBlock filterEnv;
    EXPECT_EQ(filterEnv.getParameterCount(), 29);
    VoiceParamBlock voice(-1);
    voice.setBaseIndex(429);
    // The filter block begins 300 ids after its voice block: 429 + 300 = 729.
    EXPECT_EQ(voice.getFilterBlock().getBaseIndex(), 729);
    XjString name;
    voice.getName(name);
    EXPECT_STREQ(name.getText(), "Voice");
}

TEST(ParamBlock, ExtendedDefinitionsStoreDefaultsByType)
{
    SampleExtendedBlock block;
    block.defineParameters();
    ParamDefinitionTable& t = block.definitionTable();
    // Defaults are given in natural units but stored as parameter values. The stepped 3 becomes 3
    // * 0.02 = 0.06, and the length 24000 becomes 24000 / 100000 = 0.24.
    EXPECT_FLOAT_EQ(t.defaults[1], 0.06f);
    EXPECT_FLOAT_EQ(t.defaults[3], 0.24f);
    EXPECT_EQ(ParamDefinitionTable::encodeDefault(4, -5.0f), 0.0f);
    // 200000 would encode to 2.0, so the result stops at the top of the range.
    EXPECT_FLOAT_EQ(ParamDefinitionTable::encodeDefault(5, 200000.0f), 1.0f);
    XjString text;
    EXPECT_STREQ(block.getParameterName(4, text, 0, nullptr), "Go");
    EXPECT_STREQ(block.getParameterName(5, text, 0, nullptr), "");

    RecordingEngine engine;
    block.setBaseIndex(20);
    block.applyDefaults(engine);
    EXPECT_EQ(engine.getParameter(20), 0.75f);
    EXPECT_FLOAT_EQ(engine.getParameter(23), 0.24f);
}

TEST(ParamBlock, ExtendedArchiveSkipsEmptyKeysAndNeverAppliesActions)
{
    SampleExtendedBlock block;
    block.setBaseIndex(10);
    RecordingEngine engine;
    block.applyDefaults(engine);
    // Neither the keyless entry (12) nor the action (14) may carry its value over to the target
    // below.
    engine.setParameter(12, 0.9f);
    engine.setParameter(14, 1.0f);

    XjString text;
    {
        ObjectArchive archive(&text);
        ArchiveElement element;
        archive.openForWrite(element);
        block.archive(element, true, engine, "SampleBlock");
        archive.close();
    }
    const std::string written(text.getText());
    EXPECT_NE(written.find("<SampleBlock "), std::string::npos);
    // A float is written as the hex digits of its IEEE 754 bits, and 0x3f400000 is 0.75. A stepped
    // entry is written as its integer step instead.
    EXPECT_NE(written.find("lvl=\"3f400000\""), std::string::npos);
    EXPECT_NE(written.find("mode=\"3\""), std::string::npos);
    EXPECT_EQ(written.find("Hidden"), std::string::npos);
    EXPECT_EQ(written.find("3f666666"), std::string::npos); // the keyless entry's 0.9

    RecordingEngine target;
    RecordingArchiveListener listener;
    target.setArchiveListener(&listener);
    target.setLoadMask(1);
    // These differ from the source's 1.0 and 0.9, so a value applied by mistake would show.
    target.setParameter(14, 0.0f);
    target.setParameter(12, 0.5f);
    ObjectArchive archive(&text);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    block.archive(root, false, target, "SampleBlock");
    EXPECT_EQ(target.getParameter(10), 0.75f);
    EXPECT_EQ(target.getParameter(11), engine.getParameter(11));
    EXPECT_EQ(target.getParameter(12), 0.5f); // no key: untouched
    EXPECT_EQ(target.getParameter(14), 0.0f); // action: read, reported, not applied
    // Keys are reported in entry order. "go" appears although its value is dropped, and the
    // keyless entry does not appear.
    EXPECT_EQ(listener.keys, (std::vector<std::string>{"lvl", "mode", "len", "go"}));
}

TEST(ParamArchiver, TextParametersByRegisteredId)
{
    RecordingEngine engine;
    engine.registerStringParameter(40, "curve");
    EXPECT_STREQ(engine.getStringParameter(40), "curve");
    engine.setStringParameter(40, "steep");
    // Id 41 was not registered, so the write is dropped and a later read gives an empty string.
    engine.setStringParameter(41, "ignored");
    EXPECT_STREQ(engine.getStringParameter(40), "steep");
    EXPECT_STREQ(engine.getStringParameter(41), "");
    EXPECT_FALSE(engine.isStringParameter(41));
}
