#include "content/groove/Arpeggiator.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** A part that keeps its parameters and logs every change the arpeggiator makes. */
class LoggingHost : public ArpeggiatorHost
{
public:
    float getArpParameter(int id) override { return values.count(id) != 0 ? values[id] : 0.0f; }
    void setArpParameter(int id, float value) override
    {
        values[id] = value;
        changes.emplace_back(id, value);
    }
    float getArpModulatedValue(int id) override { return getArpParameter(id); }
    std::map<int, float> values;
    std::vector<std::pair<int, float>> changes;
};

/** A groove template of three onsets in one bar at 480 ticks per quarter. */
std::unique_ptr<SliceSequence> shuffleTemplate()
{
    const int begins[] = {0, 560, 960, 1920};
    const int ends[] = {560, 960, 1920};
    const int indexes[] = {0, 1, 2};
    return SliceSequence::fromArrays(begins, ends, indexes, 3, 480, 120.0f, 4, 4);
}

std::string writeArp(Arpeggiator& arp)
{
    XjString written;
    ObjectArchive writer(&written);
    ArchiveElement out;
    EXPECT_TRUE(writer.openForWrite(out));
    out.writeStart("ARP");
    arp.archive(out, true);
    out.writeEnd("ARP");
    writer.close();
    return written.getText();
}

void readArp(Arpeggiator& arp, const std::string& text)
{
    XjString source(text.c_str());
    ObjectArchive reader(&source);
    ArchiveElement document, element;
    ASSERT_TRUE(reader.openForRead(document));
    ASSERT_TRUE(document.nextChild(element));
    arp.archive(element, false);
}
} // namespace

TEST(ArpeggiatorFeelGroove, AGrooveTurnsTheFeelOnAndTheGridOffAndTravelsWithThePatch)
{
    LoggingHost host;
    host.values[Arpeggiator::kSwingId] = 0.3f;
    Arpeggiator arp(&host, 0);
    const auto groove = shuffleTemplate();
    arp.setFeelGroove(groove.get(), "Shuffle 62");
    EXPECT_TRUE(arp.hasFeelGroove());
    EXPECT_EQ(static_cast<const SliceSequence&>(arp.getFeelGroove()), *groove);
    EXPECT_STREQ(arp.getGrooveName().getText(), "Shuffle 62");
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kTriggerId], 1.0f);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kFeelGrooveId], 1.0f);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kSnapToGridId], 0.0f);

    // A second arpeggiator reads the written patch back with the same groove and name.
    const std::string text = writeArp(arp);
    EXPECT_NE(text.find("<ARPFEELSEQ"), std::string::npos) << text;
    LoggingHost otherHost;
    Arpeggiator other(&otherHost, 0);
    readArp(other, text);
    EXPECT_EQ(other.getKeptChildCount(), 0);
    ASSERT_TRUE(other.hasFeelGroove());
    EXPECT_EQ(static_cast<const SliceSequence&>(other.getFeelGroove()), *groove);
    EXPECT_STREQ(other.getGrooveName().getText(), "Shuffle 62");

    // Removing it: the feel off, the grid back, ArpSwing set again to its own value; no element is written.
    host.changes.clear();
    SliceSequence empty(1);
    arp.setFeelGroove(&empty, nullptr);
    EXPECT_FALSE(arp.hasFeelGroove());
    EXPECT_STREQ(arp.getGrooveName().getText(), "");
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kFeelGrooveId], 0.0f);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kSnapToGridId], 1.0f);
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back(), std::make_pair(Arpeggiator::kSwingId, 0.3f));
    EXPECT_EQ(writeArp(arp).find("ARPFEELSEQ"), std::string::npos);

    // A new patch without a pattern forgets the groove.
    other.resetPattern();
    EXPECT_FALSE(other.hasFeelGroove());
}
