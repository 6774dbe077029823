/*
 * Ties the arpeggiator's parameter block to its names, defaults and document attributes, and works
 * out step count, step length and note velocity from the host's values. One table gives names by
 * position in the block, the other lists the ids a document stores. Reading takes child elements
 * first and parameters after them, while writing puts attributes before children. resetPattern,
 * rescalePattern and a read each set the rebuild mark, which takeRebuild answers and clears. With
 * a null host the getters use fixed fallbacks and archive does nothing.
 */
#include "content/groove/Arpeggiator.h"

#include "dsp/SharedRandom.h"
#include "foundation/ChoiceValues.h"
#include "foundation/MusicNames.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
/** Key name and display name of each block index; null where the block has no name of its own. */
struct ArpName
{
    const char* key;
    const char* display;
};

// The row number is the id minus kFirstId, so rows must stay in id order: 2703 - 2694 = 9 is
// ArpOct. The null row 16 holds the place of id 2710, which keeps ArpReset at 17.
constexpr ArpName kNames[Arpeggiator::kParameterCount] = {
    {"ArpMode", "ArpMode"},
    {"ArpClock", "ArpClock"},
    {"ArpSpan", "ArpSpan"},
    {"ArpLen", "ArpLength"},
    {"ArpSwing", "ArpSwing"},
    {"ArpVelMix", "ArpVelocity"},
    {"ArpHum", "ArpHum"},
    {"ArpHumVel", "ArpHumVel"},
    {"ArpHumTightDown", "ArpHumTightDown"},
    {"ArpOct", "ArpOct"},
    {"ArpOnOff", "ArpOn/Off"},
    {"ArpSnapToGridOnOff", "ArpSnapToGridOnOff"},
    {"ArpSnpGrvty", "ArpGrooveLockStrength"},
    {"ArpFeelGrooveOnOff", "ArpFeelGrooveOnOff"},
    {"ArpPhase", "ArpPhase"},
    {"ArpTrigger", "ArpTrigger"},
    {nullptr, nullptr},
    {"ArpReset", "ArpReset"},
    {"ArpSpd", "ArpSpeed"},
    {"ArpPly", "ArpPlay"},
};

/** How an attribute of the "ARP" element is written. */
enum class Form
{
    Integer,
    Float
};

struct ArpAttribute
{
    int id;
    Form form;
    float defaultValue;
};

/** The attributes in writing order, with their defaults (integers as stepped values). */
const ArpAttribute kAttributes[] = {
    {Arpeggiator::kModeId, Form::Integer, 0.0f},
    {Arpeggiator::kClockId, Form::Integer, 0.0f},
    {Arpeggiator::kLengthId, Form::Float, 1.0f},
    {Arpeggiator::kSwingId, Form::Float, 0.0f},
    {Arpeggiator::kVelocityMixId, Form::Float, 0.0f},
    {Arpeggiator::kHumanizeId, Form::Float, 0.0f},
    {Arpeggiator::kHumanizeVelocityId, Form::Float, 0.0f},
    {2702, Form::Float, 1.0f},
    {2703, Form::Integer, 0.0f},
    {Arpeggiator::kOnOffId, Form::Float, 0.0f},
    {Arpeggiator::kPhaseId, Form::Float, 0.0f},
    {Arpeggiator::kFeelGrooveId, Form::Float, 1.0f},
    {Arpeggiator::kSnapToGridId, Form::Float, 1.0f},
    {Arpeggiator::kSpeedId, Form::Float, 0.5f},
    {Arpeggiator::kPlayId, Form::Integer, 0.0f},
    {Arpeggiator::kResetId, Form::Float, 0.0f},
    {Arpeggiator::kSpanId, Form::Float, 0.0f},
    {Arpeggiator::kSnapStrengthId, Form::Float, 1.0f},
};

const char* keyOf(int id)
{
    return kNames[id - Arpeggiator::kFirstId].key;
}

float defaultOf(const ArpAttribute& a)
{
    // The span's default is the full 32 steps turned into a parameter value, so the 0 in its table
    // row is not used.
    return a.id == Arpeggiator::kSpanId ? intToParam(Arpeggiator::kMaxPatternLength) : a.defaultValue;
}
} // namespace

Arpeggiator::Arpeggiator(ArpeggiatorHost* h, int argument)
    : host(h), patternArgument(argument), grooveName("")
{
    // The part's groove for its pattern: on, full strength, following a template when one is set.
    feelGroove.grooveOn = 1.0f;
    feelGroove.snapStrength = 1.0f;
    feelGroove.templateOn = 1.0f;
    feelGroove.gravity = 0.5f;
    // Room for the longest pattern is taken now, so filling up to 32 steps later needs no
    // allocation.
    playedSteps.reserve(kMaxPatternLength);
}

Arpeggiator::~Arpeggiator() = default;

//==============================================================================
void Arpeggiator::getParameterName(int index, XjString& text, bool asKey)
{
    text = "";
    if (index < 0 || index >= kParameterCount) return;
    const char* name = asKey ? kNames[index].key : kNames[index].display;
    if (name != nullptr)
        text = name;
    else
        text.appendFormat("Arp%d_", index);
}

float Arpeggiator::getDefaultValue(int id)
{
    for (const ArpAttribute& a : kAttributes)
        if (a.id == id) return defaultOf(a);
    return 0.0f;
}

//==============================================================================
int Arpeggiator::mixVelocity(int stepVelocity, int playedVelocity)
{
    // Values come from documents and modulation: bound them before any conversion to int.
    auto bounded = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
    const float mix = bounded(host != nullptr ? host->getArpParameter(kVelocityMixId) : 0.0f, 0.0f, 1.0f);
    // With mix 0.25, a step at 100 and a key at 60 give 75 + 15 = 90; the conversion drops any
    // fraction. A mix that is not finite counts as 0, so the step velocity alone decides.
    int r = static_cast<int>(bounded((1.0f - mix) * static_cast<float>(stepVelocity) +
                                         static_cast<float>(playedVelocity) * mix,
                                     0.0f, 127.0f));
    const float humanize = host != nullptr ? host->getArpModulatedValue(kHumanizeVelocityId) : 0.0f;
    // A NaN amount fails this test and adds nothing. The shift scales with the mixed velocity: an
    // amount of 0.1 moves 90 by at most 9, but 20 by at most 2.
    if (humanize > 0.0f)
        r += static_cast<int>(bounded(randomBipolar() * humanize * static_cast<float>(r), -127.0f, 127.0f));
    return std::clamp(r, 0, 127);
}

int Arpeggiator::getStepCount() const
{
    const int span = host != nullptr ? paramToInt(host->getArpParameter(kSpanId)) : kMaxPatternLength;
    return std::clamp(span, 1, kMaxPatternLength);
}

float Arpeggiator::getStepLength()
{
    return clockBeats(host != nullptr ? host->getArpParameter(kClockId) : 0.0f);
}

float Arpeggiator::clockBeats(float clockValue)
{
    return syncRateToBeats(paramToInt(clockValue));
}

void Arpeggiator::rescalePattern(float factor)
{
    // Written as a negated test so that NaN is turned away too; factor <= 0 would let it through.
    if (!(factor > 0.0f)) return;
    patternScale *= factor;
    markRebuild();
}

//==============================================================================
void Arpeggiator::resetPattern()
{
    keptChildren.clear();
    patternSet = false;
    grooveName = "";
    feelGroove.setSequence(nullptr);
    // The played steps are keyed on this count, so the bump marks those built with the old groove
    // as out of date.
    ++grooveRevision;
    markRebuild();
}

void Arpeggiator::resetToDefaults()
{
    resetPattern();
    if (host == nullptr) return;
    // ArpOn/Off is left out so that the arpeggiator stays on or off as it was; ArpReset keeps its
    // value too.
    for (const ArpAttribute& a : kAttributes)
        if (a.id != kOnOffId && a.id != kResetId) host->setArpParameter(a.id, defaultOf(a));
    // ArpTrigger has no row in the table, so the redraw signal is given here, once the other
    // values are in place.
    host->setArpParameter(kTriggerId, 1.0f);
}

// Copies element and everything under it into out, depth first. A false result from any level
// passes straight up and leaves out half filled, so the caller must throw the copy away.
bool Arpeggiator::keep(const ArchiveElement& element, KeptElement& out, int depth)
{
    if (depth > ObjectArchive::kMaxDepth) return false;
    out.name = element.name;
    XjString name;
    XjString value;
    for (int i = 0; element.getAttributeAt(i, name, value); ++i)
        out.attributes.emplace_back(name, value);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        out.children.emplace_back();
        // The entry is added first and filled in place; the recursion grows only the child's own
        // list, so the reference from back() stays valid.
        if (!keep(child, out.children.back(), depth + 1)) return false;
    }
    return true;
}

void Arpeggiator::writeKept(ArchiveElement& element, const KeptElement& kept)
{
    element.writeStart(kept.name.getText());
    for (const auto& [name, value] : kept.attributes)
        element.writeAttribute(name.getText(), value.getText());
    element.endStartTag();
    for (const KeptElement& child : kept.children)
        writeKept(element, child);
    element.writeEnd(kept.name.getText());
}

void Arpeggiator::archive(ArchiveElement& element, bool writing)
{
    if (host == nullptr) return;
    if (writing)
    {
        for (const ArpAttribute& a : kAttributes)
        {
            const float v = host->getArpParameter(a.id);
            if (a.form == Form::Integer)
                element.writeInt(keyOf(a.id), paramToInt(v));
            else
                element.writeFloat(keyOf(a.id), v);
        }
        element.writeAttribute("ArpGrooveName", grooveName.getText());
        element.endStartTag();
        writePatternElement(element);
        writeFeelGrooveElement(element);
        for (const KeptElement& child : keptChildren)
            writeKept(element, child);
        return;
    }

    // A document too deep to copy keeps nothing rather than half a pattern.
    std::vector<KeptElement> children;
    ArchiveElement child;
    bool complete = true;
    while (complete && element.nextChild(child))
    {
        // A pattern is read into the pattern in use; one that does not read is kept as it was.
        const bool older = std::strcmp(child.name.getText(), "ARPSEQ") == 0;
        ArpPattern pattern;
        if ((older || std::strcmp(child.name.getText(), "ARPSEQ2") == 0) &&
            readPatternElement(child, older, pattern))
        {
            setPattern(pattern);
            continue;
        }
        if (child.name.compare("ARPFEELSEQ") == 0 && readFeelGrooveElement(child)) continue;
        children.emplace_back();
        complete = keep(child, children.back(), 1);
    }
    // One child that is too deep empties the whole list, including those already copied. The
    // assignment also replaces children kept from an earlier read, so they do not pile up.
    keptChildren = complete ? std::move(children) : std::vector<KeptElement>();

    // Every row is set, ArpOn/Off included, so a value from the patch before cannot remain where
    // the document is silent.
    for (const ArpAttribute& a : kAttributes)
    {
        const float fallback = defaultOf(a);
        if (a.form == Form::Integer)
        {
            int n = paramToInt(fallback);
            element.getInt(keyOf(a.id), n, n);
            host->setArpParameter(a.id, intToParam(n));
        }
        else
            host->setArpParameter(a.id, element.getFloatOr(keyOf(a.id), fallback));
    }
    element.getAttribute("ArpGrooveName", grooveName, "");
    markRebuild();
}
