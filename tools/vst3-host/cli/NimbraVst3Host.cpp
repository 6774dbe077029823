// The command-line test host: lists a bundle's classes and parameters and
// plays a phrase through it into a WAV file.

#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"
#include "tools/vst3-host/Vst3HostRender.h"

#include "base/source/fstring.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: nimbra-vst3-host info BUNDLE\n"
                         "       nimbra-vst3-host params BUNDLE\n"
                         "       nimbra-vst3-host play BUNDLE OUT.wav [RATE [BLOCK]]\n");
    return 2;
}

std::string toUtf8(const Vst::TChar* text)
{
    char buffer[512] = {};
    ConstString::wideStringToMultiByte(buffer, text, sizeof(buffer) - 1, kCP_Utf8);
    return buffer;
}

int listClasses(IPluginFactory* factory)
{
    PFactoryInfo info{};
    factory->getFactoryInfo(&info);
    std::printf("vendor\t%s\n", info.vendor);
    IPluginFactory2* factory2 = nullptr;
    factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 classInfo{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &classInfo) == kResultOk)
        {
            char cid[33] = {};
            FUID::fromTUID(classInfo.cid).toString(cid);
            std::printf("class\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", i, cid, classInfo.category, classInfo.name,
                        classInfo.subCategories, classInfo.version, classInfo.sdkVersion);
        }
    }
    if (factory2 != nullptr) factory2->release();
    return 0;
}

int listParameters(Vst3HostPlugin& plugin)
{
    Vst::IEditController* controller = plugin.getController();
    if (controller == nullptr)
    {
        std::fprintf(stderr, "the plug-in has no controller\n");
        return 1;
    }
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        controller->getParameterInfo(i, info);
        std::printf("%u\t%s\t0x%X\t%d\t%d\n", info.id, toUtf8(info.title).c_str(),
                    static_cast<unsigned>(info.flags), info.stepCount, info.unitId);
    }
    return 0;
}

int playPhrase(Vst3HostPlugin& plugin, const std::string& path, int rate, int block)
{
    if (!plugin.setup(rate, block))
    {
        std::fprintf(stderr, "setting up processing failed\n");
        return 1;
    }
    // A short rising phrase and a closing chord, then room for the release.
    const int beat = rate / 4;
    std::vector<Vst3HostNote> notes;
    const int melody[] = {60, 64, 67, 72, 67, 64};
    for (int i = 0; i < 6; ++i)
        notes.push_back({i * beat, beat * 9 / 10, melody[i], 0.8f, 0});
    for (int pitch : {60, 64, 67})
        notes.push_back({6 * beat, 4 * beat, pitch, 0.7f, 0});
    const Vst3HostRenderResult audio = renderNotes(plugin, notes, 12 * beat, block);
    std::string error;
    if (!writeStereoWav(path, audio, rate, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const float peak = audio.peak();
    std::printf("wrote %s\n", path.c_str());
    std::printf("peak %.6f (%.1f dBFS)\n", static_cast<double>(peak),
                peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -INFINITY);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string command = argv[1];
    Vst3HostModule module;
    std::string error;
    if (!module.load(argv[2], error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (command == "info") return listClasses(module.getFactory());

    Vst3HostContext context;
    int result = 0;
    {
        Vst3HostPlugin plugin(context);
        if (!plugin.create(module.getFactory(), error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (command == "params")
            result = listParameters(plugin);
        else if (command == "play" && argc >= 4)
            result = playPhrase(plugin, argv[3], argc >= 5 ? std::atoi(argv[4]) : 48000,
                                argc >= 6 ? std::atoi(argv[5]) : 512);
        else
            result = usage();
    }
    return result;
}
