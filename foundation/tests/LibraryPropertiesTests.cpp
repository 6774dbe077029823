/*
 * Tests how library folders are read into property records, how the update check decides its
 * status, and how an address is opened in a browser. The library tests write small folder trees
 * and compare the records read from them. The update and browser tests put a script in place of
 * curl or xdg-open at the front of PATH, let the code run it, and read back the arguments it
 * noted. A loopback socket stands in for the update server, so nothing leaves the machine.
 */
#include "foundation/LibraryProperties.h"
#include "foundation/PluginKinds.h"
#include "foundation/TextHelpers.h"
#include "foundation/UpdateCheck.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Both paths are relative to a library's folder and end in a slash, because names are appended to
// them directly.
const std::string kPatches = "Settings Library/Patches/Factory/";
const std::string kSoundsources = "Soundsources/Factory/";

// Root and attributes go in as they are, so callers write the quotes themselves and must pass
// valid XML.
std::string propertyXml(const std::string& root, const std::string& attributes)
{
    return "<?xml version=\"1.0\" ?>\n<" + root + " " + attributes + ">\n</" + root + ">\n";
}

// The array hands out untyped pointers, so the cast holds only for arrays filled by the library
// reader; a test checks elementSize before relying on it.
const LibraryProperties& recordAt(const XjDynArray& records, int i)
{
    return *static_cast<const LibraryProperties*>(records.at(i));
}

// A missing file reads as an empty string, so a comparison fails instead of the helper.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A content folder with libraries in every layout the reader meets.
class LibraryFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string c = content.path() + "/";
        // The minMaster and minInstr numbers differ on purpose, so that a test can tell which set
        // the reader took.
        writeTestFile(c + "Alpha/" + kPatches + "Alpha/prop.xml",
                      propertyXml("zuvazaz",
                                  "instr=\"Nimbra\" minMasterMajorVers=\"2\" minMasterMinorVers=\"5\" "
                                  "minMasterSubminorVers=\"1\" minInstrMajorVers=\"9\" vers=\"1.2.3\" "
                                  "size=\"1500\" abbr=\"ALPHA\""));
        writeTestFile(c + "Alpha/" + kSoundsources + "Alpha/version.txt", "1.0.7\r\nsecond line\n");
        // A folder with just a version file is a sub-library of the library it lies in.
        writeTestFile(c + "Alpha/" + kPatches + "Extra Library/version.txt", "0.9\n");
        writeTestFile(c + "Alpha/" + kPatches + "NoVersion/readme.txt", "no version file here");
        writeTestFile(c + "Beta/" + kPatches + "Beta Library/properties.xml",
                      propertyXml("zuvazaz", "instr=\"Veskar\" vers=\"3.0\""));
        writeTestFile(c + "Delta/" + kPatches + "Sub/version.txt", "1.0");
        writeTestFile(c + "Gamma/" + kPatches + "Gamma/prop.xml", propertyXml("other", "instr=\"Nimbra\""));
        writeTestFile(c + "Kappa/" + kPatches + "Kappa/prop.xml", propertyXml("zuvazaz", "vers=\"1.0\""));
        // Longer than the version field, to show that the text is cut.
        writeTestFile(c + "Omega/" + kPatches + "Omega/prop.xml",
                      propertyXml("zuvazaz", "instr=\"Nimbra\" vers=\"" + std::string(40, '7') + "\""));
        writeTestFile(c + "Nimbra/" + kPatches + "Nimbra/prop.xml",
                      propertyXml("zuvazaz",
                                  "instr=\"Nimbra\" minInstrMajorVers=\"1\" minInstrMinorVers=\"4\" "
                                  "minMasterMajorVers=\"8\" vers=\"2.0\""));
        writeTestFile(c + "Nimbra/" + kSoundsources + "Core Library/version.txt", "5.5");
        writeTestFile(c + "Nimbra/" + kPatches + "Nimbra Extras/version.txt", "2.1");
        writeTestFile(c + "Nimbra/" + kPatches + "Own Props/version.txt", "2.2");
        writeTestFile(c + "Nimbra/" + kPatches + "Own Props/prop.xml",
                      propertyXml("zuvazaz", "instr=\"Nimbra\""));
    }

    TempFolder content;
};
} // namespace

TEST_F(LibraryFolder, OtherLibrariesAndTheirSubLibraries)
{
    XjDynArray records;
    // The result tells success, not the number of records: it is 1 here while four records are
    // read.
    EXPECT_EQ(readLibraryProperties(records, content.path().c_str(), kPatches.c_str(), kSoundsources.c_str(),
                                    "Nimbra", false, false),
              1);
    ASSERT_EQ(records.elementSize, static_cast<int>(sizeof(LibraryProperties)));
    // The order matters too: libraries come by folder name, each followed by its sub-libraries.
    // "NoVersion" is left out because it has no version file.
    std::vector<std::string> names;
    for (int i = 0; i < records.count; ++i)
        names.push_back(recordAt(records, i).name);
    // Delta has no property file, Gamma's root is not "zuvazaz", Kappa has no "instr": all skipped.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Extra Library", "Beta", "Omega"}));

    const LibraryProperties& alpha = recordAt(records, 0);
    // When read as another library, the required version comes from the minMaster attributes,
    // 2.5.1, and not from minInstrMajorVers, which is 9.
    EXPECT_EQ(alpha.minMajor, 2);
    EXPECT_EQ(alpha.minMinor, 5);
    EXPECT_EQ(alpha.minSubminor, 1);
    EXPECT_STREQ(alpha.version, "1.2.3");
    // Just the first line of version.txt counts, without its carriage return.
    EXPECT_STREQ(alpha.soundsourceVersion, "1.0.7");
    EXPECT_EQ(alpha.size, 1500);
    // The abbreviation keeps three characters, so "ALPHA" becomes "ALP".
    EXPECT_STREQ(alpha.abbreviation, "ALP");
    EXPECT_EQ(std::string(alpha.path), content.path() + "/Alpha");

    // A sub-library takes its version from its own folder, and the required version, abbreviation
    // and path from its parent.
    const LibraryProperties& extra = recordAt(records, 1);
    EXPECT_STREQ(extra.version, "0.9");
    EXPECT_STREQ(extra.soundsourceVersion, "");
    EXPECT_EQ(extra.minMajor, 2);
    EXPECT_STREQ(extra.abbreviation, "ALP");
    EXPECT_STREQ(extra.path, alpha.path);

    EXPECT_STREQ(recordAt(records, 2).version, "3.0"); // found below "Beta Library", in properties.xml
    // The 40 digits are cut to 31 plus the terminator.
    EXPECT_EQ(std::strlen(recordAt(records, 3).version), 31u);

    // Appending keeps what is there; without append the array starts empty.
    readLibraryProperties(records, content.path().c_str(), kPatches.c_str(), nullptr, "Nimbra", false, true);
    // Four records were there and four more were added. The null soundsource path is accepted.
    EXPECT_EQ(records.count, 8);
    readLibraryProperties(records, (content.path() + "/missing").c_str(), kPatches.c_str(), nullptr, "Nimbra",
                          false, false);
    // A content folder that does not exist still empties the array when append is off.
    EXPECT_EQ(records.count, 0);
}

// Reading the kind's own library takes the required version from the minInstr attributes, 1.4,
// where reading another library uses the minMaster ones.
TEST_F(LibraryFolder, TheKindsOwnLibrary)
{
    XjDynArray records;
    EXPECT_EQ(readLibraryProperties(records, content.path().c_str(), kPatches.c_str(), kSoundsources.c_str(),
                                    "Nimbra", true, false),
              1);
    ASSERT_EQ(records.count, 2); // "Own Props" has a property file of its own: skipped
    const LibraryProperties& own = recordAt(records, 0);
    EXPECT_STREQ(own.name, "Nimbra");
    EXPECT_EQ(own.minMajor, 1);
    EXPECT_EQ(own.minMinor, 4);
    EXPECT_STREQ(own.soundsourceVersion, "5.5"); // from "Core Library"
    EXPECT_STREQ(recordAt(records, 1).name, "Nimbra Extras");
    EXPECT_STREQ(recordAt(records, 1).version, "2.1");

    // The property file must name the kind.
    EXPECT_EQ(readLibraryProperties(records, content.path().c_str(), kPatches.c_str(), nullptr, "Beta", true,
                                    false),
              0);
    // Beta's property file names "Veskar", so the read fails, and the two records from the call
    // before are gone as well.
    EXPECT_EQ(records.count, 0);
}

TEST(LibraryProperties, CollectReadsTheHoardFolderOfTheKind)
{
    XjString shared(nullptr);
    // The content goes under the shared data folder that the code itself will ask for, because
    // collectLibraryProperties takes no path.
    getSharedDataPath(shared, kMakerFolderName, true);
    const std::string hoard = std::string(shared.getText()) + "/HOARD/";
    writeTestFile(hoard + "Nimbra/" + kPatches + "Nimbra/prop.xml",
                  propertyXml("zuvazaz", "instr=\"Nimbra\" vers=\"4.2\""));
    writeTestFile(hoard + "Nimbra/" + kSoundsources + "Nimbra Library/version.txt", "4.0");
    writeTestFile(hoard + "Tolmere/" + kPatches + "Tolmere/prop.xml",
                  propertyXml("zuvazaz", "instr=\"Tolmere\""));

    PluginKind nimbra;
    ASSERT_TRUE(ListOfAllPluginKinds::instance().getKind(1, nimbra));
    XjDynArray records;
    // The last argument selects the source: 0 is the kind's own library, 1 the other libraries, 2
    // the add-on folder.
    EXPECT_EQ(collectLibraryProperties(records, nimbra, 0), 1);
    ASSERT_EQ(records.count, 1);
    EXPECT_STREQ(recordAt(records, 0).version, "4.2");
    EXPECT_STREQ(recordAt(records, 0).soundsourceVersion, "4.0");

    // The count stays 1 because each call replaces the records of the one before.
    EXPECT_EQ(collectLibraryProperties(records, nimbra, 1), 1);
    ASSERT_EQ(records.count, 1);
    EXPECT_STREQ(recordAt(records, 0).name, "Tolmere");

    PluginKind quenfold;
    ListOfAllPluginKinds::instance().getKind(0, quenfold);
    EXPECT_EQ(collectLibraryProperties(records, quenfold, 0), 0); // its content lies in TESSEL

    // The next check holds only without an add-on folder: its absence counts as success with no
    // records, unlike a missing library of the kind.
    ASSERT_FALSE(isAddOnFolderPresent());
    EXPECT_EQ(collectLibraryProperties(records, nimbra, 2), 1);
    EXPECT_EQ(records.count, 0);
}

//==============================================================================
namespace
{
// A listening socket on the loopback interface, for the connection test.
class LoopbackListener
{
public:
    // The zeroed address leaves the port at 0, so the system picks a free one, and getsockname
    // then tells which. Fixed ports could clash with other programs or parallel tests.
    LoopbackListener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t length = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~LoopbackListener() { close(fd); }
    // Kept apart from the constructor so that a test can hold a port which refuses connections.
    // Once listening, the system completes connections by itself, so no accept is needed.
    void listenNow() { listen(fd, 8); }

    int fd;
    int port;
};

// Replaces a program on PATH by a script, and restores PATH afterwards.
class FakeProgram
{
public:
    FakeProgram(const std::string& name, const std::string& script)
    {
        const std::string path = bin / name;
        writeTestFile(path, "#!/bin/sh\n" + script);
        // Without the execute permission the search along PATH would pass over the script and
        // could find the real program.
        chmod(path.c_str(), 0755);
        const char* old = std::getenv("PATH");
        savedPath = old != nullptr ? old : "";
        // The script's folder goes in front and the old PATH stays behind it, so the script is
        // found first and its own commands still work.
        setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
    }
    ~FakeProgram() { setenv("PATH", savedPath.c_str(), 1); }

    TempFolder bin;
    std::string savedPath;
};

// Notes its arguments one per line and remembers the one after --output. With FAKE_CURL_FAIL set
// it then exits with an error and writes no answer; otherwise it writes FAKE_CURL_ANSWER to that
// output.
const char* const kFakeCurl = R"(printf '%s\n' "$@" > "$FAKE_CURL_ARGS"
out=""; previous=""
for a in "$@"; do
  if [ "$previous" = "--output" ]; then out="$a"; fi
  previous="$a"
done
if [ -n "$FAKE_CURL_FAIL" ]; then exit 22; fi
printf '%s' "$FAKE_CURL_ANSWER" > "$out"
)";

// Where the update check has curl store the answer; tests use it to plant an old answer or to see
// that none is left.
std::string answerFile()
{
    XjString path(nullptr);
    getLocalAppDataPath(path, "XD35um.oar");
    return path.getText();
}
} // namespace

// Runs each test with the fake curl on PATH. The environment variables are how a test steers the
// script, which inherits them. The update service is a global setting, so it is set back
// afterwards along with the variables.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("FAKE_CURL_ARGS", (scratch / "args.txt").c_str(), 1);
        unsetenv("FAKE_CURL_FAIL");
    }
    void TearDown() override
    {
        unsetenv("FAKE_CURL_ARGS");
        unsetenv("FAKE_CURL_ANSWER");
        unsetenv("FAKE_CURL_FAIL");
        setUpdateService("https://updates.halcyra.example/", "updates.halcyra.example", 443);
    }

    TempFolder scratch;
    FakeProgram curl{"curl", kFakeCurl};
};

TEST_F(UpdateCheck, AnswerOfThisRunDecidesTheStatus)
{
    LoopbackListener server;
    server.listenNow();
    // An address with blanks, quotes and shell syntax reaches curl as one argument.
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/a b';$(touch pwned)/";
    setUpdateService(base.c_str(), "127.0.0.1", server.port);

    setenv("FAKE_CURL_ANSWER", "status: UPDATES-ARE-AVAILABLE", 1);
    // Starts from a value that the finished check must replace.
    int status = kUpdateCheckStarted;
    runAutomaticUpdateCheck(&status);
    EXPECT_EQ(status, kUpdateCheckUpdatesAvailable);
    EXPECT_FALSE(fs::exists(answerFile()));
    // The address contains a command substitution; the file would appear in the working directory
    // if a shell had interpreted it.
    EXPECT_FALSE(fs::exists("pwned"));

    // Blanks become %20, while the quote and the other shell characters stay as they are.
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/a%20b';$(touch%20pwned)/" +
                      "autoCheckForUpdates.php?";
    const std::string args = readText(scratch / "args.txt");
    // The script writes one argument per line, so finding the address as a whole line proves that
    // it arrived in one piece. The "--" before it keeps it from being read as an option.
    EXPECT_NE(args.find("\n--\n" + url + "\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--output\n" + answerFile() + "\n"), std::string::npos) << args;

    // An answer without the phrase means no updates, and the earlier status must not carry over.
    setenv("FAKE_CURL_ANSWER", "all current", 1);
    runAutomaticUpdateCheck(&status);
    EXPECT_EQ(status, kUpdateCheckNoUpdates);
}

TEST_F(UpdateCheck, AFailedDownloadIsAFailureEvenWithAnOldAnswerLeft)
{
    LoopbackListener server;
    server.listenNow();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    setUpdateService(base.c_str(), "127.0.0.1", server.port);

    // The old answer holds the phrase for available updates, so a check that read it after the
    // failed download would report updates.
    writeTestFile(answerFile(), "UPDATES-ARE-AVAILABLE"); // left by an earlier run
    setenv("FAKE_CURL_FAIL", "1", 1);
    int status = kUpdateCheckStarted;
    runAutomaticUpdateCheck(&status);
    EXPECT_EQ(status, kUpdateCheckFailed);
    EXPECT_FALSE(fs::exists(answerFile()));
}

TEST_F(UpdateCheck, NoConnectionMeansNoDownload)
{
    int port;
    {
        LoopbackListener closed; // bound but never listening: connections are refused
        port = closed.port;
        setUpdateService("http://127.0.0.1/", "127.0.0.1", port);
        int status = kUpdateCheckStarted;
        runAutomaticUpdateCheck(&status);
        EXPECT_EQ(status, kUpdateCheckFailed);
    }
    // The script would have written this file, so its absence shows that curl was not started.
    EXPECT_FALSE(fs::exists(scratch / "args.txt"));
    EXPECT_FALSE(isInternetConnected());

    XjDynArray records;
    XjString url(nullptr);
    // With no records the address ends right after the question mark. Passing false gives
    // checkForUpdates.php, where the automatic run asks for autoCheckForUpdates.php.
    buildUpdateCheckUrl(records, false, url);
    EXPECT_STREQ(url.getText(), "http://127.0.0.1/checkForUpdates.php?");
}

//==============================================================================
TEST(OpenUrl, WritesARedirectPageAndStartsTheBrowserWithoutAShell)
{
    TempFolder scratch;
    setenv("FAKE_OPEN_ARGS", (scratch / "args.txt").c_str(), 1);
    // The arguments go to a temporary name first and are then renamed, so the waiting test cannot
    // see a half-written file.
    FakeProgram xdgOpen("xdg-open",
                        "printf '%s\\n' \"$@\" > \"$FAKE_OPEN_ARGS.tmp\"; mv \"$FAKE_OPEN_ARGS.tmp\" "
                        "\"$FAKE_OPEN_ARGS\"\n");

    EXPECT_EQ(openUrl(""), 0);
    EXPECT_EQ(openUrl("example.org/a\"><script>x</script>&b=1"), 0);

    XjString page(nullptr);
    getLocalAppDataPath(page, "xjurltemp.html");
    bool started = false;
    // The browser runs separately from the call, so the test polls for its output, for about ten
    // seconds at the least before giving up.
    for (int i = 0; i < 10000 && !started; ++i)
    {
        started = fs::exists(scratch / "args.txt");
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started);
    // The browser gets the path of the local page as its single argument, not the address itself.
    EXPECT_EQ(readText(scratch / "args.txt"), std::string(page.getText()) + "\n");
    EXPECT_EQ(readText(page.getText()),
              "<head>\n<meta http-equiv=\"refresh\" content=\"0; "
              "Url=http://example.org/a&quot;&gt;&lt;script&gt;x&lt;/script&gt;&amp;b=1\">\n</head>\n");

    // Without this the wait below would end at once on the file from the first call.
    fs::remove(scratch / "args.txt");
    openFileUrl("/home/user/Manual.pdf");
    for (int i = 0; i < 10000 && !fs::exists(scratch / "args.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(readText(page.getText()).find("Url=file:///home/user/Manual.pdf\""), std::string::npos);
    unsetenv("FAKE_OPEN_ARGS");
}
