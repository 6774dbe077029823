/*
 * Runs the standalone program from start to shutdown. The constructor fills in the instrument's
 * description and icon, initialise opens the settings and creates the window, and
 * handleAsyncUpdate then builds the graph from that description and restores the saved state into
 * it. The window holds references to the settings and the command manager and a raw pointer to the
 * look and feel, so shutdown takes things down in a fixed order.
 */
#include "standalone/core/PluginHostApp.h"

#include "standalone/core/CrashReportWriter.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/HostSettingsFile.h"
#include "standalone/core/HostedInstrument.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

PluginHostApp::PluginHostApp()
{
    HostedInstrument::createInstrumentDescription(instrumentDescription, instrumentIcon);
}

PluginHostApp::~PluginHostApp() = default;

PluginHostApp& PluginHostApp::getApp()
{
    // The running application must be a PluginHostApp. The assertion checks this in debug builds,
    // and the reference returned depends on it.
    auto* app = dynamic_cast<PluginHostApp*>(juce::JUCEApplication::getInstance());
    jassert(app != nullptr);
    return *app;
}

namespace
{
std::function<std::unique_ptr<juce::LookAndFeel>()>& lookAndFeelFactory()
{
    // A function-local static is constructed on first use, so a factory can be registered before
    // the application object exists, even from another file's static initialiser.
    static std::function<std::unique_ptr<juce::LookAndFeel>()> factory;
    return factory;
}
} // namespace

void PluginHostApp::setLookAndFeelFactory(std::function<std::unique_ptr<juce::LookAndFeel>()> factory)
{
    lookAndFeelFactory() = std::move(factory);
}

void PluginHostApp::initialise(const juce::String&)
{
    appProperties = std::make_unique<juce::ApplicationProperties>();
    // A problem is logged at once but shown to the user later, in handleAsyncUpdate, when there is
    // a window to show it on.
    settingsProblem = HostSettingsFile::open(*appProperties);
    if (settingsProblem.isNotEmpty())
        juce::Logger::writeToLog(HostSettingsFile::getDamagedTitle() + ": " + settingsProblem);

    mainWindow = std::make_unique<MainHostWindow>(*appProperties, commandManager);
    // The factory is optional: without one the window keeps the default look and feel. In the call
    // below, the first pair of parentheses fetches the stored function and the second runs it.
    if (lookAndFeelFactory() != nullptr)
    {
        mainLookAndFeel = lookAndFeelFactory()();
        mainWindow->setLookAndFeel(mainLookAndFeel.get());
    }
    commandManager.registerAllCommandsForTarget(this);
    commandManager.registerAllCommandsForTarget(mainWindow.get());
    mainWindow->menuItemsChanged();
    // The icon in the title bar the window draws, and the desktop's icon of its native window.
    if (instrumentIcon.isValid())
    {
        mainWindow->setIcon(instrumentIcon);
        if (auto* peer = mainWindow->getPeer()) peer->setIcon(instrumentIcon);
    }
    // This only posts a message, so initialise returns before handleAsyncUpdate runs on the
    // message loop.
    triggerAsyncUpdate();
}

void PluginHostApp::handleAsyncUpdate()
{
    mainWindow->setMenuBar(mainWindow.get());
    // The settings were read first: a damaged file is reported before anything that may end the start.
    if (settingsProblem.isNotEmpty()) mainWindow->showAlert(HostSettingsFile::getDamagedTitle(), settingsProblem, true);
    PluginGraph* graph = mainWindow->getGraph();
    if (graph != nullptr && !graph->buildDefaultGraph(instrumentDescription))
    {
        // A failed build does not return early: the steps below still run, apart from the device
        // error report, and started is set as well. Callers therefore need startFailed to tell the
        // two outcomes apart.
        startFailed = true;
        mainWindow->setVisible(false);
        const juce::String title = HostedInstrument::getMissingTitle();
        const juce::String message = HostedInstrument::getMissingMessage(instrumentDescription);
        juce::Logger::writeToLog(title + ": " + message);
        juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::WarningIcon, title, message, mainWindow.get());
        systemRequestedQuit();
    }
    const juce::String reportTitle = getApplicationName() + " " + getApplicationVersion();
    CrashReportWriter::install(CrashReportWriter::getDefaultFolder().c_str(), reportTitle.toRawUTF8());
    if (!startFailed) mainWindow->showDeviceErrorIfAny();
    graph = mainWindow->getGraph();
    if (graph != nullptr)
    {
        auto* settings = appProperties->getUserSettings();
        if (const auto saved = settings->getXmlValue("hostParameters")) graph->restoreHostParameters(*saved, false);
        if (const auto saved = settings->getXmlValue("midiLearnings")) graph->restoreMidiLearnings(*saved);
        mainWindow->restoreOpenWindows();
    }
    started = true;
}

void PluginHostApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->tryToQuitApplication();
    else
        quit();
}

void PluginHostApp::shutdown()
{
    // The window has to let go of the look and feel before that object is deleted, and it has to
    // be gone before the settings it refers to.
    if (mainWindow != nullptr) mainWindow->setLookAndFeel(nullptr);
    mainWindow.reset();
    mainLookAndFeel.reset();
    appProperties.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
