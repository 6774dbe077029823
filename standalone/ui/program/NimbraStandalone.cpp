// The standalone program's entry: registers the interface's transport bar, node windows, session selector,
// settings, keyboard and tempo windows, chain editor and plug-in manager windows, look and feel and groove import with the host
// and runs the application object on JUCE's message loop.

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/GraphEditorWindow.h"
#include "standalone/ui/GrooveLibraryImport.h"
#include "standalone/ui/HostLookAndFeel.h"
#include "standalone/ui/HostSettingsWindow.h"
#include "standalone/ui/MidiKeyboardWindow.h"
#include "standalone/ui/PluginListWindow.h"
#include "standalone/ui/PluginWindow.h"
#include "standalone/ui/SessionSelectorWindow.h"
#include "standalone/ui/TempoWindow.h"
#include "standalone/ui/TransportBar.h"

juce::JUCEApplicationBase* createPluginHostApp()
{
    return new PluginHostApp();
}

int main(int argc, char* argv[])
{
    TransportComponent::registerWithHost();
    PluginWindow::registerWithGraph();
    juce::JUCEApplicationBase::createInstance = &createPluginHostApp;
    MainHostWindow::setSessionSelectorFactory(&SessionSelectorWindow::create);
    MainHostWindow::setSettingsWindowFactory(&HostSettingsWindow::create);
    MainHostWindow::setGraphEditorFactory(&GraphEditorWindow::create);
    MainHostWindow::setPluginListWindowFactory(&PluginListWindow::create);
    MainHostWindow::setKeyboardWindowFactory(&MidiKeyboardWindow::create);
    MainHostWindow::setTempoWindowFactory(&TempoWindow::create);
    PluginHostApp::setLookAndFeelFactory(&HostLookAndFeel::createWithHostColours);
    MainHostWindow::setGrooveImportCommand([](MainHostWindow& window) { GrooveLibraryImport::chooseAndImport(window); });
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
