// The command-line test host: lists a bundle's classes and parameters, plays a
// phrase through it into a WAV file, and shows its editor on the X display
// (DISPLAY) for a while and writes a screenshot of it.

#include "tools/vst3-host/Vst3HostEditorWindow.h"
#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"
#include "tools/vst3-host/Vst3HostRender.h"

#include "base/source/fstring.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

using namespace Steinberg;

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: nimbra-vst3-host info BUNDLE\n"
                         "       nimbra-vst3-host params BUNDLE\n"
                         "       nimbra-vst3-host play BUNDLE OUT.wav [RATE [BLOCK]]\n"
                         "       nimbra-vst3-host editor BUNDLE OUT.png [MILLISECONDS]\n"
                         "       nimbra-vst3-host editor-unload BUNDLE\n");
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

/** Channel (0-based) of the factory default multi's sampled part. */
constexpr int kSampledChannel = 7;

/**
    Waits (up to 5 s) until the part on channel answers a note: its soundsource loads in the
    background after the instance starts. The probes are not part of the phrase; their voices
    have ended when the call returns. False when the part stayed silent.
*/
bool waitUntilChannelSounds(Vst3HostPlugin& plugin, int channel, int rate, int block)
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const Vst3HostRenderResult probe = renderNotes(plugin, {{0, block, 60, 0.8f, channel}}, block * 2, block);
        const bool heard = probe.peak() > 1e-3f;
        renderNotes(plugin, {}, rate, block); // lets the probe's release end
        if (heard) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/** A short rising phrase and a closing chord on channel, from frame start on (beat frames a beat). */
void addPhrase(std::vector<Vst3HostNote>& notes, int start, int beat, int channel)
{
    const int melody[] = {60, 64, 67, 72, 67, 64};
    for (int i = 0; i < 6; ++i)
        notes.push_back({start + i * beat, beat * 9 / 10, melody[i], 0.8f, channel});
    for (int pitch : {60, 64, 67})
        notes.push_back({start + 6 * beat, 4 * beat, pitch, 0.7f, channel});
}

int playPhrase(Vst3HostPlugin& plugin, const std::string& path, int rate, int block)
{
    if (!plugin.setup(rate, block))
    {
        std::fprintf(stderr, "setting up processing failed\n");
        return 1;
    }
    // The phrase on channel 1, then again on the sampled part's channel, each with room for the
    // release.
    const bool sampled = waitUntilChannelSounds(plugin, kSampledChannel, rate, block);
    if (!sampled)
        std::fprintf(stderr, "channel %d stays silent (no sampled part in the default multi?)\n",
                     kSampledChannel + 1);
    const int beat = rate / 4;
    std::vector<Vst3HostNote> notes;
    addPhrase(notes, 0, beat, 0);
    addPhrase(notes, 12 * beat, beat, kSampledChannel);
    const Vst3HostRenderResult audio = renderNotes(plugin, notes, 24 * beat, block);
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

/** Opens the editor in a window of its own, runs the host's loop for milliseconds, writes a screenshot. */
int showEditor(Vst3HostContext& context, Vst3HostPlugin& plugin, const std::string& path, int milliseconds)
{
    Vst3HostEditorWindow window(context);
    std::string error;
    if (!window.open(plugin.getController(), error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    context.runFor(milliseconds);
    const bool written = window.saveScreenshot(path);
    int width = 0, height = 0;
    window.getWindowSize(width, height);
    window.close();
    if (!written)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), width, height);
    return 0;
}

int hostErrorCount = 0;
int countHostErrors(Display*, XErrorEvent*)
{
    ++hostErrorCount;
    return 0;
}

/** Pixels of the surface that are not fully transparent. */
int inkedPixels(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int inked = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) != 0) ++inked;
    return inked;
}

/** Draws a line of text with the context's font on a cleared surface; answers the inked pixels. */
int drawHostText(cairo_t* cr, cairo_surface_t* surface)
{
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_move_to(cr, 4, 24);
    cairo_show_text(cr, "Host meters");
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? inkedPixels(surface) : 0;
}

/**
    Opens and closes the editor with the host's own X error handler set and a Cairo font of the host's
    own in use, unloads the bundle for good (not resident), then provokes an X error: it must reach the
    host's handler, not the unloaded code. The host then draws text with its font, and keeps the font
    until it exits, as a host's windows may: the plug-in must have left Cairo's and fontconfig's state alone.
*/
int editorUnload(const char* bundle)
{
    XSetErrorHandler(countHostErrors);
    // Never freed: the host's drawing lives to the end of the process.
    cairo_surface_t* hostSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 32);
    cairo_t* hostText = cairo_create(hostSurface);
    cairo_select_font_face(hostText, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(hostText, 16.0);
    cairo_set_source_rgb(hostText, 0.0, 0.0, 0.0);
    if (drawHostText(hostText, hostSurface) == 0)
    {
        std::fprintf(stderr, "the host cannot draw text\n");
        return 1;
    }
    Vst3HostModule module;
    std::string error;
    if (!module.load(bundle, error, false))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Vst3HostContext context;
    Vst3HostEditorWindow window(context);
    {
        Vst3HostPlugin plugin(context);
        if (!plugin.create(module.getFactory(), error) || !window.open(plugin.getController(), error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        context.runFor(100);
        window.close();
    }
    module.unload();
    // A window that does not exist: the server answers with an error.
    XMapWindow(window.getDisplay(), 0x7ffffff0);
    XSync(window.getDisplay(), False);
    std::printf("host error handler calls %d\n", hostErrorCount);
    const int inked = drawHostText(hostText, hostSurface);
    std::printf("host text pixels after unload %s\n", inked > 0 ? "drawn" : "missing");
    std::fflush(stdout);
    return hostErrorCount == 1 && inked > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "editor-unload") return editorUnload(argv[2]);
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
        else if (command == "editor" && argc >= 4)
            result = showEditor(context, plugin, argv[3], argc >= 5 ? std::max(0, std::atoi(argv[4])) : 500);
        else if (command == "play" && argc >= 4)
            result = playPhrase(plugin, argv[3], argc >= 5 ? std::atoi(argv[4]) : 48000,
                                argc >= 6 ? std::atoi(argv[5]) : 512);
        else
            result = usage();
    }
    return result;
}
