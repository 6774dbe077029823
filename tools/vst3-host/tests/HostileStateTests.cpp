// Saved states with hostile values: NaN, infinities, extremes and over-long texts in every float and
// text attribute family of a real multi. The output stays finite, and every state the plug-in accepts
// saves within the restore limit and restores again.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/RichPatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/Vst3HostRender.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr size_t kHeaderBytes = 24;
constexpr size_t kTrailerBytes = 4;

/** The multi text inside a saved state (without its zero byte). */
std::string chunkOf(const std::vector<char>& state)
{
    return std::string(state.data() + kHeaderBytes, state.size() - kHeaderBytes - kTrailerBytes - 1);
}

/** A bare (unframed) state holding a multi text. */
std::vector<char> bareState(const std::string& multi)
{
    return std::vector<char>(multi.begin(), multi.end());
}

/** An attribute family: the element's tag and the attribute's name with its digits taken out. */
std::string familyOf(const std::string& tag, const std::string& attribute)
{
    std::string name;
    for (char c : attribute)
        name += (c >= '0' && c <= '9') ? '#' : c;
    return tag + "." + name;
}

/** Gives an attribute's new value from its family and value; an empty answer keeps the value. */
using Rewrite = std::function<std::string(const std::string& family, const std::string& value)>;

/** The multi with every attribute value passed through rewrite (a plain scan: values hold no quote). */
std::string rewriteAttributes(const std::string& multi, const Rewrite& rewrite)
{
    std::string out;
    out.reserve(multi.size());
    std::string tag;
    size_t i = 0;
    while (i < multi.size())
    {
        const char c = multi[i];
        if (c == '<')
        {
            size_t end = i + 1;
            while (end < multi.size() && (std::isalnum(static_cast<unsigned char>(multi[end])) || multi[end] == '_'))
                ++end;
            if (end > i + 1) tag = multi.substr(i + 1, end - i - 1);
            out.append(multi, i, end - i);
            i = end;
            continue;
        }
        if (c == '=' && i + 1 < multi.size() && multi[i + 1] == '"')
        {
            size_t nameStart = i;
            while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(multi[nameStart - 1])) ||
                                     multi[nameStart - 1] == '_'))
                --nameStart;
            const size_t valueStart = i + 2;
            const size_t valueEnd = multi.find('"', valueStart);
            if (valueEnd == std::string::npos) break;
            const std::string value = multi.substr(valueStart, valueEnd - valueStart);
            const std::string replaced = rewrite(familyOf(tag, multi.substr(nameStart, i - nameStart)), value);
            out += "=\"";
            out += replaced.empty() ? value : replaced;
            out += '"';
            i = valueEnd + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out + multi.substr(std::min(i, multi.size()));
}

/** Float attributes are eight hexadecimal digits; integers and floats are numbers, the rest texts. */
bool isFloatPattern(const std::string& value)
{
    return value.size() == 8 && value.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isNumber(const std::string& value)
{
    const size_t digits = value.rfind('-', 0) == 0 ? 1 : 0;
    return isFloatPattern(value) ||
           (value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos);
}

/** What a family's values are. */
enum class ValueKind
{
    floats,
    integers,
    texts
};

ValueKind kindOf(const std::string& value)
{
    if (isFloatPattern(value)) return ValueKind::floats;
    return isNumber(value) ? ValueKind::integers : ValueKind::texts;
}

/** Each family of the multi whose values are all of one kind, with its number of attributes. */
std::map<std::string, int> familiesOf(const std::string& multi, ValueKind wanted)
{
    std::map<std::string, int> kinds; // 1 + the kind, or -1 when mixed
    std::map<std::string, int> counts;
    rewriteAttributes(multi,
                      [&](const std::string& family, const std::string& value)
                      {
                          const int kind = 1 + static_cast<int>(kindOf(value));
                          int& seen = kinds[family];
                          seen = seen == 0 || seen == kind ? kind : -1;
                          ++counts[family];
                          return std::string();
                      });
    std::map<std::string, int> families;
    for (const auto& [family, kind] : kinds)
        if (kind == 1 + static_cast<int>(wanted)) families[family] = counts[family];
    return families;
}

/** The multi with the values of the families that pick chooses set to value. */
std::string setFamilies(const std::string& multi, const std::function<bool(const std::string&)>& pick,
                        const std::string& value)
{
    return rewriteAttributes(multi, [&](const std::string& family, const std::string&)
                             { return pick(family) ? value : std::string(); });
}

/** The element tags of a set of families. */
std::set<std::string> elementsOf(const std::map<std::string, int>& families)
{
    std::set<std::string> elements;
    for (const auto& [family, count] : families)
        elements.insert(family.substr(0, family.find('.')));
    return elements;
}

/** The multi with value in every attribute of families that belongs to element (every element when empty). */
std::string setElementFamilies(const std::string& multi, const std::map<std::string, int>& families,
                               const std::string& element, const std::string& value)
{
    const std::string prefix = element.empty() ? std::string() : element + ".";
    return setFamilies(
        multi, [&](const std::string& f) { return f.rfind(prefix, 0) == 0 && families.count(f) != 0; }, value);
}

bool allFinite(const Vst3HostRenderResult& audio)
{
    for (const std::vector<float>* channel : {&audio.left, &audio.right})
        for (float x : *channel)
            if (!std::isfinite(x)) return false;
    return true;
}

} // namespace

/** An instance whose part 1 holds a patch that sounds every section of a voice (four layers and more). */
class HostileStates : public InProcessShellTest
{
protected:
    void SetUp() override
    {
        InProcessShellTest::SetUp();
        auto* part = dynamic_cast<KestrinEngine*>(master().getPart(0));
        ASSERT_NE(part, nullptr);
        makeRichPatch(*part);
        ASSERT_TRUE(plugin->getState(richState));
        richMulti = chunkOf(richState);
    }

    /** A short phrase on part 1 through the host's blocks. */
    Vst3HostRenderResult play()
    {
        return renderNotes(*plugin, {{0, 3000, 60, 0.9f, 0}, {500, 2500, 67, 1.0f, 0}}, 4096, kBlock);
    }

    /** A state the plug-in accepted saves within its restore limit and restores again. */
    void expectSavedStateRestores()
    {
        std::vector<char> saved;
        ASSERT_TRUE(plugin->getState(saved));
        EXPECT_LE(saved.size() - kHeaderBytes - kTrailerBytes,
                  static_cast<size_t>(VST3_Processor::kMaxChunkBytes));
        EXPECT_TRUE(plugin->setState(saved));
    }

    std::vector<char> richState;
    std::string richMulti;
};

TEST_F(HostileStates, EveryFloatFamilyKeepsTheOutputFinite)
{
    const std::map<std::string, int> families = familiesOf(richMulti, ValueKind::floats);
    ASSERT_GT(families.size(), 100u);
    // NaN, both infinities, the largest floats, and decimal texts far out of any range.
    const std::vector<std::string> hostile = {"7fc00000", "7f800000", "ff800000", "7f7fffff",
                                              "ff7fffff", "1e38.",    "-1e38."};
    for (const std::string& value : hostile)
    {
        SCOPED_TRACE(value);
        // Every float of the document at once; for a NaN also each element kind apart.
        ASSERT_TRUE(plugin->setState(bareState(setElementFamilies(richMulti, families, "", value))));
        EXPECT_TRUE(allFinite(play()));
        if (value != "7fc00000") continue;
        expectSavedStateRestores();
        // The families of each element kind (oscillators, envelopes, filters, effects ...) together.
        for (const std::string& element : elementsOf(families))
        {
            SCOPED_TRACE(element);
            ASSERT_TRUE(plugin->setState(bareState(setElementFamilies(richMulti, families, element, value))));
            EXPECT_TRUE(allFinite(play()));
        }
    }
}

TEST_F(HostileStates, EveryIntegerFamilyKeepsTheOutputFinite)
{
    const std::map<std::string, int> families = familiesOf(richMulti, ValueKind::integers);
    ASSERT_GT(families.size(), 10u);
    // Every integer at once, then each element kind apart: the largest integer, and a number below the
    // smallest.
    for (const std::string value : {"2147483647", "-99999999999999"})
    {
        SCOPED_TRACE(value);
        std::vector<std::string> elements = {""};
        if (value[0] == '-')
            for (const std::string& element : elementsOf(families))
                elements.push_back(element);
        for (const std::string& element : elements)
        {
            SCOPED_TRACE(element);
            if (!plugin->setState(bareState(setElementFamilies(richMulti, families, element, value)))) continue;
            EXPECT_TRUE(allFinite(play()));
            if (element.empty()) expectSavedStateRestores();
        }
    }
}

TEST_F(HostileStates, CleanStateAfterAHostileOnePlaysAtOnce)
{
    const std::string hostile =
        setElementFamilies(richMulti, familiesOf(richMulti, ValueKind::floats), "", "7fc00000");
    ASSERT_TRUE(plugin->setState(bareState(hostile)));
    play();
    ASSERT_TRUE(plugin->setState(richState));
    const Vst3HostRenderResult audio = play();
    EXPECT_TRUE(allFinite(audio));
    EXPECT_GT(audio.peak(), 0.01f);
}

TEST_F(HostileStates, EveryTextFamilySavesWithinTheRestoreLimit)
{
    const std::map<std::string, int> families = familiesOf(richMulti, ValueKind::texts);
    ASSERT_GT(families.size(), 10u);
    const size_t room = static_cast<size_t>(VST3_Processor::kMaxChunkBytes) - richMulti.size() - 4096;
    for (const auto& [family, count] : families)
    {
        SCOPED_TRACE(family);
        // As long as the state can carry, of a character that the writer escapes to five.
        const size_t length = std::min<size_t>(room / static_cast<size_t>(count), 4800000);
        const std::string only = family;
        const std::string multi =
            setFamilies(richMulti, [&](const std::string& f) { return f == only; }, std::string(length, '>'));
        ASSERT_LE(multi.size(), static_cast<size_t>(VST3_Processor::kMaxChunkBytes));
        if (!plugin->setState(bareState(multi))) continue;
        expectSavedStateRestores();
        EXPECT_TRUE(allFinite(play()));
    }
}

TEST_F(HostileStates, EveryTextFamilyAtOnceStillSavesWithinTheRestoreLimit)
{
    // The worst accepted state: every text of the multi as long as the reader keeps it, of a
    // character the writer escapes to several bytes.
    const std::map<std::string, int> families = familiesOf(richMulti, ValueKind::texts);
    const std::string multi = setFamilies(richMulti, [&](const std::string& f) { return families.count(f) != 0; },
                                          std::string(1100, '>'));
    ASSERT_LE(multi.size(), static_cast<size_t>(VST3_Processor::kMaxChunkBytes));
    ASSERT_TRUE(plugin->setState(bareState(multi)));
    expectSavedStateRestores();
    EXPECT_TRUE(allFinite(play()));
}

TEST_F(HostileStates, AFloatTextThatIsNotANumberTakesTheDefault)
{
    const std::map<std::string, int> families = familiesOf(richMulti, ValueKind::floats);
    XjEngine& part = *master().getPart(0);
    const auto valuesAfter = [&](const std::string& value)
    {
        // Each from the same state before it: what a restore leaves must not depend on what came before.
        EXPECT_TRUE(plugin->setState(richState));
        EXPECT_TRUE(plugin->setState(bareState(setElementFamilies(richMulti, families, "", value))));
        std::vector<float> values(static_cast<size_t>(part.getParameterCount()));
        for (int id = 0; id < part.getParameterCount(); ++id)
            values[static_cast<size_t>(id)] = part.getParameter(id);
        return values;
    };
    // The eight-digit NaN is an absent value (the default); a decimal text that reads as no number is too.
    const std::vector<float> defaults = valuesAfter("7fc00000");
    const float reference = play().peak();
    for (const std::string value : {"nan", "-nan", "NaN", "nan.", "inf", "-inf", "infinity"})
    {
        SCOPED_TRACE(value);
        const std::vector<float> values = valuesAfter(value);
        for (size_t id = 0; id < values.size(); ++id)
            if (!(values[id] == defaults[id] || (std::isnan(values[id]) && std::isnan(defaults[id]))))
                ADD_FAILURE() << "parameter " << id << ": " << values[id] << " against " << defaults[id];
        EXPECT_NEAR(play().peak(), reference, 0.05f * reference + 1e-4f);
    }
}

TEST_F(HostileStates, ARestoreGrowsEachPartsVoicesOnce)
{
    // The largest float everywhere sizes the notes to the most every way (polyphony, voice banks, filter
    // units): the values that size them arrive one by one, and the notes grow once, after the last.
    const std::string largest =
        setElementFamilies(richMulti, familiesOf(richMulti, ValueKind::floats), "", "7f7fffff");
    for (const std::vector<char>& state : {bareState(largest), richState})
    {
        std::vector<int> before;
        for (int p = 0; p < master().getPartCount(); ++p)
            before.push_back(dynamic_cast<SynthEngine&>(*master().getPart(p)).getVoiceGrowthCount());
        ASSERT_TRUE(plugin->setState(state));
        for (int p = 0; p < master().getPartCount(); ++p)
        {
            SCOPED_TRACE(p);
            EXPECT_LE(dynamic_cast<SynthEngine&>(*master().getPart(p)).getVoiceGrowthCount() - before[size_t(p)], 1);
        }
        EXPECT_TRUE(allFinite(play()));
    }
}
