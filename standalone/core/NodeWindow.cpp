/*
 * Keeps one window factory for the whole program, which setFactory replaces and create calls, and
 * gives each window type its tag.
 */
#include "standalone/core/NodeWindow.h"

namespace
{
NodeWindow::Factory& nodeWindowFactory()
{
    // Built on first use, so a factory can be registered even during another file's static
    // initialisation.
    static NodeWindow::Factory factory;
    return factory;
}
} // namespace

juce::String NodeWindow::getTypeTag(int type)
{
    switch (type)
    {
        case kNormal: return "Normal";
        case kGeneric: return "Generic";
        case kPrograms: return "Programs";
        case kAudioIO: return "IO";
        case kDebug: return "Debug";
        default: return {};
    }
}

void NodeWindow::setFactory(Factory factory)
{
    nodeWindowFactory() = std::move(factory);
}

NodeWindow* NodeWindow::create(PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr node, int type)
{
    const auto& factory = nodeWindowFactory();
    return factory ? factory(graph, std::move(node), type) : nullptr;
}
