#include "engine/part/SynthEngine.h"
#include "engine/voice/UserWaveformBuilder.h"
#include "engine/voice/UserWaveformTable.h"

#include <cstdlib>
#include <cstring>

int SynthEngine::buildUserWaveform(bool rerender)
{
    XjString path;
    if (!UserWaveformBuilder::filePath(std::getenv("HOME"), getEntryDescriptor().name.getText(), path))
    {
        displayMessage("A user waveform needs a patch name and a home folder", 1);
        return 0;
    }
    float* staging = UserWaveformBuilder::stagingBuffer();
    // A synthesized layer's preview draws one period over the table whatever the frequency; a
    // sampled layer plays its zone at the frequency.
    const auto render = [this](float hz, float* out)
    { getWaveformPreview(1, 0, UserWaveformBuilder::kTableSize, out, hz, -1, nullptr, nullptr, nullptr, false); };
    UserWaveformBuilder::bandLimit(render, rerender, staging);

    // The finishing step aligns the tables; only the first one is written back.
    UserWaveformTable finished;
    if (finished.setTables(staging) == 0)
    {
        displayMessage("Not enough memory for a user waveform", 1);
        return 0;
    }
    finished.alignTables(rerender);
    std::memcpy(staging, finished.table(0), sizeof(float) * UserWaveformBuilder::kTableSize);
    saveWaveformFile(path.getText(), staging);
    return 1;
}
