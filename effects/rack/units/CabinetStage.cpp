#include "effects/rack/units/CabinetStage.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/XjFileOps.h"

#include <algorithm>
#include <cstring>

CabinetStage::CabinetStage(const char* folderName, float level) : folder(folderName)
{
    fade.choose(kBypass);
    fade.jump();
    for (int k = 0; k < 2; ++k)
    {
        cabinets[k].reset();
        cabinets[k].setSampleRate(44100.0f, 2, 2);
        cabinets[k].setLevel(level);
        adapters[k].setChannels(2);
        loaders[k].folderName = folderName;
        loaders[k].model = &cabinets[k];
    }
    // The folder's list is built now, so that choosing a file later only looks it up.
    countImpulseFiles(loaders[0]);
}

CabinetStage::~CabinetStage()
{
    for (ImpulseLoader& loader : loaders)
        loader.close();
}

void CabinetStage::writeFileMenu(const char* folderName, bool withBypass, XjString& text)
{
    ImpulseLoader lookup;
    lookup.folderName = folderName != nullptr ? folderName : "";
    lookup.bypassAllowed = withBypass;
    writeImpulseFileMenu(lookup, kBypassEntry, "wav", text);
}

void CabinetStage::prepare(int index, float sampleRate)
{
    const int chosen = front.load();
    if (index <= 0 || loaders[chosen].selectedIndex.load() == index) return;
    // The other cabinet takes the file; the heard one plays on until it is ready.
    requestImpulseLoad(loaders[1 - chosen], index, sampleRate);
}

void CabinetStage::select(int index, float sampleRate)
{
    on.store(index > 0);
    if (index <= 0 || loaders[front.load()].selectedIndex.load() == index) return;
    // Looking the file up and queueing its load take locks: the audio thread only takes a prepared file.
    if (!isOnAudioThread()) prepare(index, sampleRate);
    const int back = 1 - front.load();
    if (loaders[back].selectedIndex.load() != index) return;
    front.store(back);
    wanted.store(back);
}

bool CabinetStage::isReady(int k) const
{
    const ImpulseLoader& loader = loaders[k & 1];
    return !loader.isBusy() && loader.finishedIndex.load() == loader.selectedIndex.load() &&
           loader.selectedIndex.load() > 0;
}

void CabinetStage::setSampleRate(float rate)
{
    // A load that runs now ends at the new rate.
    for (ImpulseLoader& loader : loaders)
        loader.sampleRate.store(rate);
    reset();
}

void CabinetStage::reset()
{
    for (int k = 0; k < 2; ++k)
    {
        running[k] = false;
        if (!loaders[k].tryTake()) continue; // a load runs: it resets the cabinet itself
        cabinets[k].reset();
        cabinets[k].setSampleRate(loaders[k].sampleRate.load(), 2, 2);
        loaders[k].giveBack();
    }
    fade.jump();
}

int CabinetStage::getLatency() const
{
    const int k = fade.getChosen();
    return k < 2 && !adapters[k].isAligned() ? SubBlockAdapter::kBlock : 0;
}

void CabinetStage::runCabinet(int k, float* const* block, int frames)
{
    float* outputs[2] = {wet[k][0], wet[k][1]};
    if (!loaders[k].tryTake())
    {
        // A job replaces this cabinet's impulse: its share passes unconvolved.
        for (int c = 0; c < 2; ++c)
            std::memcpy(outputs[c], block[c], sizeof(float) * size_t(frames));
        return;
    }
    if (!running[k])
    {
        // Heard again after a pause: what it still holds is long past.
        cabinets[k].reset();
        running[k] = true;
    }
    const float* inputs[2] = {block[0], block[1]};
    if (adapters[k].begin(outputs, inputs, frames))
    {
        do
        {
            float* out[2] = {adapters[k].outBlock(0), adapters[k].outBlock(1)};
            const float* in[2] = {adapters[k].workBlock(0), adapters[k].workBlock(1)};
            cabinets[k].process(out, in);
        } while (adapters[k].next());
    }
    loaders[k].giveBack();
}

void CabinetStage::process(float* const* block, int frames)
{
    frames = std::clamp(frames, 0, 128);
    if (frames == 0) return;
    const int w = wanted.load();
    if (w >= 0 && w != heard && isReady(w)) heard = w;
    fade.choose(on.load() && heard >= 0 ? heard : kBypass);

    const float* dry[2] = {block[0], block[1]};
    const float* cabinetOut[2][2] = {{wet[0][0], wet[0][1]}, {wet[1][0], wet[1][1]}};
    const float* const* sources[3] = {nullptr, nullptr, dry};
    for (int k = 0; k < 2; ++k)
    {
        if (fade.isAudible(k))
        {
            runCabinet(k, block, frames);
            sources[k] = cabinetOut[k];
        }
        else
            running[k] = false;
    }
    float* outs[2] = {block[0], block[1]};
    fade.mix(sources, outs, frames);
}

int CabinetStage::archive(ArchiveElement& element, int storing, EffModule& unit, int param)
{
    const int slotOn[1] = {on.load() ? 1 : 0};
    return archiveImpulseFiles(element, storing, 1, &loaders[front.load()], slotOn, unit, &param, folder);
}
