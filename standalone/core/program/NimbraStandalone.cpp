// The standalone program's entry: runs the application object on JUCE's message loop.

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/HostSettingsWindow.h"
#include "standalone/ui/SessionSelectorWindow.h"

// JUCE's main calls this once and takes ownership of the object.
juce::JUCEApplicationBase* createPluginHostApp()
{
    return new PluginHostApp();
}

int main(int argc, char* argv[])
{
    // All three hooks must be set before JUCE's main runs: it creates the application through the
    // first, and initialise builds the main window inside that call.
    juce::JUCEApplicationBase::createInstance = &createPluginHostApp;
    MainHostWindow::setSettingsWindowFactory(&HostSettingsWindow::create);
    MainHostWindow::setSessionSelectorFactory(&SessionSelectorWindow::create);
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
