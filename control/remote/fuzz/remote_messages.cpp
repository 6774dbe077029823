// libFuzzer target: a client's byte stream, in blocks of varying size, through the
// remote-control service's parser and message handling.

#include "control/remote/OrraLiveService.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Answers are fixed functions of the arguments, so what the host returns depends on the input
// alone, even though one instance lives through all runs.
class QuietHost : public RemoteControlHost
{
public:
    int getPartCount() override { return 8; }
    int getParamsPerPart() override { return 2936; }
    float getParameter(int id) override { return static_cast<float>(id & 0xFF) / 255.0f; }
    void reportParameterChange(int id, float value) override { sink += static_cast<unsigned>(id) + (value > 0.5f); }
    void applyControlChange(int id, float) override { sink += static_cast<unsigned>(id); }
    // Lengths grow with the part: part 0 has an empty name, part 7 one of 280 characters.
    std::string getPatchName(int part) override { return std::string(static_cast<size_t>(part) * 40, 'p'); }
    void stepMultiBrowser(int step) override { sink += static_cast<unsigned>(step); }
    void stepPartBrowser(int part, int step) override { sink += static_cast<unsigned>(part + step); }
    void collectMultiNames(std::vector<std::string>& names, int) override { names.assign(3, "m"); }
    void collectPartBrowserNames(int, std::vector<std::string>& names, int) override { names.assign(2, "p"); }
    /** Keeps the calls from being optimised away; wraps freely. */
    unsigned sink = 0;
};

using Message = std::vector<uint8_t>;

// One parser sees all the blocks, so a message cut at a block edge is completed by the next. block
// must not be 0, or the loop would not advance.
std::vector<Message> parse(const uint8_t* data, size_t size, size_t block, bool& wellFormed)
{
    std::vector<Message> out;
    RemoteMessageParser parser;
    wellFormed = true;
    for (size_t at = 0; at < size; at += block)
    {
        const size_t n = size - at < block ? size - at : block;
        // The &= still calls feed after an earlier block failed, so parsing goes on while
        // wellFormed stays false.
        wellFormed &= parser.feed(data + at, n, [&](uint8_t type, const uint8_t* payload, int length)
                                  {
                                      Message m{type};
                                      m.insert(m.end(), payload, payload + length);
                                      out.push_back(m);
                                  });
        // Bytes held between blocks must stay fewer than the longest client message.
        if (parser.heldBytes() >= RemoteProtocol::kMaxClientMessage) __builtin_trap();
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks a block size of 1 to 16 and is not part of the stream: 0x25 is 37,
    // giving 6.
    const size_t block = 1 + data[0] % 16;
    ++data, --size;

    // A stream without malformed messages means the same messages however it is split.
    bool whole = false, split = false;
    const std::vector<Message> once = parse(data, size, size == 0 ? 1 : size, whole);
    const std::vector<Message> pieces = parse(data, size, block, split);
    // Malformed streams are not compared, since a bad marker drops the rest of its block and so
    // the loss depends on the split.
    if (whole && split && once != pieces) __builtin_trap();

    static QuietHost host;
    // Declared after host, so it is destroyed before the host it refers to.
    static OrraLiveService service(host, nullptr); // connected() starts each run clean
    service.connected(0);
    for (size_t at = 0; at < size; at += block)
        service.dataReceived(0, data + at, static_cast<int>(size - at < block ? size - at : block));
    // readInt32 needs four bytes; the mask keeps the id within 0 to 32767.
    if (size >= 4) service.parameterChanged(static_cast<int>(RemoteProtocol::readInt32(data)) & 0x7FFF, 0.5f);
    service.idle();
    service.disconnected(0);
    return 0;
}
