// Installing the factory default multi over the user's while keeping chosen settings, and whether the
// HOARD folder can be written: a master whose parts read their settings as the load mask says, over a data
// folder of the test's own.

#include "foundation/ObjectArchive.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace DefaultMultiInstall
{
namespace fs = std::filesystem;

/** The load-mask bit of the arpeggiator settings, which an install can keep. */
constexpr int kArpeggiatorBit = 1 << 1;

/** A part with a base value and an arpeggiator value, each read only when the load mask takes it. */
class MaskedPart : public TonePart
{
public:
    void archiveContents(ArchiveElement& archive, int, bool writing, void*) override
    {
        if (writing)
        {
            archive.writeFloat("base", base);
            archive.writeFloat("arp", arp);
            archive.endStartTag();
            return;
        }
        if (testLoadMaskBase()) archive.getFloat("base", base, -1.0f);
        if (testLoadMask(kArpeggiatorBit)) archive.getFloat("arp", arp, -1.0f);
    }
    float base = 0.0f, arp = 0.0f;
};

class MaskedMaster : public ZuzavUvivurEngine
{
public:
    explicit MaskedMaster(const fs::path& folder) : ZuzavUvivurEngine(nullptr, 8), dataFolder(folder)
    {
        initialize(nullptr);
    }
    ~MaskedMaster() override { cleanup(); }
    MaskedPart& part(int i) { return *static_cast<MaskedPart*>(getPart(i)); }
    void getDataFolder(XjString& path) override { path = dataFolder.c_str(); }
    int getProductInfo(XjString*, XjString* version, XjString* extension, XjString*, int*, XjString* multiWord,
                       XjString*) override
    {
        if (version != nullptr) version->append("2.8.7c");
        if (extension != nullptr) extension->append("nbr");
        if (multiWord != nullptr) *multiWord = " multi";
        return 1;
    }
    std::string path(int kind)
    {
        XjString text;
        getDefaultMultiPath(text, kind);
        return text.getText();
    }

protected:
    XjEngine* newPart(int) override { return new MaskedPart(); }

private:
    fs::path dataFolder;
};

class DefaultMultiInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::mt19937 random(std::random_device{}());
        folder = fs::temp_directory_path() / ("nimbra-default-install-" + std::to_string(random()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /** Writes a multi of master gain gain, part 1 values base and arp, with the version text vers, to path. */
    void writeMulti(const std::string& path, float gain, float base, float arp, const char* vers)
    {
        MaskedMaster maker(folder);
        maker.setParameter(115, gain);
        maker.part(0).base = base;
        maker.part(0).arp = arp;
        maker.getMultiDescriptor().name = "Default";
        // The document itself: a fresh engine's chunk would be the default multi file.
        XjString text;
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        maker.archiveContents(root, 0, true, nullptr);
        archive.close();
        std::string bytes(text.getText());
        const size_t at = bytes.find("vers=\"2.8.7c\"");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + 6, 6, vers);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder;
};

TEST_F(DefaultMultiInstallTest, TheFactoryMultiIsInstalledKeepingWhatWasChosen)
{
    for (const bool keepArpeggiator : {false, true})
    {
        MaskedMaster probe(folder);
        const std::string user = probe.path(0), factory = probe.path(2);
        writeMulti(user, 0.3f, 0.2f, 0.4f, "1.0.0");
        writeMulti(factory, 0.6f, 0.7f, 0.9f, "3.1.2");

        MaskedMaster master(folder);
        ASSERT_EQ(master.loadDefaultMulti(0), 1);
        ASSERT_TRUE(master.isPlayingDefaultMulti());
        ASSERT_FLOAT_EQ(master.part(0).arp, 0.4f);
        ASSERT_TRUE(master.installDefaultMulti(1 | (keepArpeggiator ? kArpeggiatorBit : 0)));
        EXPECT_TRUE(master.isPlayingDefaultMulti()) << "the instance still plays its default multi";
        EXPECT_FLOAT_EQ(master.getParameterValue(115), 0.6f) << "the factory multi's base";
        EXPECT_FLOAT_EQ(master.part(0).base, 0.7f);
        EXPECT_FLOAT_EQ(master.part(0).arp, keepArpeggiator ? 0.4f : 0.9f);

        // The user's file now holds it, with the factory multi's version; a new instance starts from it.
        XjString version;
        ZuzavUvivurEngine::readMultiVersion(user.c_str(), version);
        EXPECT_EQ(std::string(version.getText()).rfind("vers=\"3.1.2\"", 0), 0u);
        MaskedMaster next(folder);
        ASSERT_EQ(next.loadDefaultMulti(0), 1);
        EXPECT_FLOAT_EQ(next.getParameterValue(115), 0.6f);
        EXPECT_FLOAT_EQ(next.part(0).base, 0.7f);
        EXPECT_FLOAT_EQ(next.part(0).arp, keepArpeggiator ? 0.4f : 0.9f);
    }
}

TEST_F(DefaultMultiInstallTest, NothingIsInstalledOverAnotherMultiAProtectedFileOrFromABrokenFactoryFile)
{
    MaskedMaster probe(folder);
    const std::string user = probe.path(0), factory = probe.path(2);
    writeMulti(user, 0.3f, 0.2f, 0.4f, "1.0.0");
    const std::string userBytes = readFile(user);

    // Another multi has been read since the start: the instance does not stand for the default multi.
    writeMulti(factory, 0.6f, 0.7f, 0.9f, "3.1.2");
    {
        MaskedMaster master(folder);
        ASSERT_EQ(master.loadDefaultMulti(0), 1);
        XjString other;
        master.getChunk(other);
        ASSERT_EQ(master.readMulti(other.getText(), int(other.getLength()) + 1, 0, true), 1);
        EXPECT_FALSE(master.isPlayingDefaultMulti());
        EXPECT_FALSE(master.installDefaultMulti(1));
        EXPECT_EQ(readFile(user), userBytes);
    }
    // A factory file that holds no multi changes nothing, in the file or in the instance.
    std::ofstream(factory, std::ios::binary) << "<notamulti/>";
    {
        MaskedMaster master(folder);
        ASSERT_EQ(master.loadDefaultMulti(0), 1);
        EXPECT_FALSE(master.installDefaultMulti(1));
        EXPECT_FLOAT_EQ(master.getParameterValue(115), 0.3f);
        EXPECT_FLOAT_EQ(master.part(0).base, 0.2f);
        EXPECT_EQ(readFile(user), userBytes);
    }
    // A user's file that is write-protected stays as it is, even for a process that could write it anyway.
    writeMulti(factory, 0.6f, 0.7f, 0.9f, "3.1.2");
    fs::permissions(user, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        MaskedMaster master(folder);
        ASSERT_EQ(master.loadDefaultMulti(0), 1);
        EXPECT_FALSE(master.installDefaultMulti(1));
        EXPECT_FLOAT_EQ(master.part(0).base, 0.2f) << "checked before anything is read";
    }
    fs::permissions(user, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readFile(user), userBytes);
}

/** Instances share the starting multi's text while its file stays as it was; a file changed in place, to the
    same size, is read anew by the next instance while the earlier one lives. */
TEST_F(DefaultMultiInstallTest, AStartingMultiChangedInPlaceIsReadAnew)
{
    MaskedMaster probe(folder);
    const std::string user = probe.path(0);
    const auto settle = [&user](int secondsAgo)
    { fs::last_write_time(user, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo)); };
    writeMulti(user, 0.3f, 0.2f, 0.4f, "1.0.0");
    settle(20);
    MaskedMaster first(folder);
    ASSERT_EQ(first.loadDefaultMulti(0), 1);
    MaskedMaster second(folder);
    ASSERT_EQ(second.loadDefaultMulti(0), 1);
    EXPECT_FLOAT_EQ(second.part(0).base, 0.2f);

    // Rewritten where it is (writeMulti's stream truncates the same file), to text of the same length.
    const size_t length = readFile(user).size();
    writeMulti(user, 0.6f, 0.7f, 0.9f, "1.0.0");
    ASSERT_EQ(readFile(user).size(), length);
    settle(10);
    MaskedMaster third(folder);
    ASSERT_EQ(third.loadDefaultMulti(0), 1);
    EXPECT_FLOAT_EQ(third.getParameterValue(115), 0.6f);
    EXPECT_FLOAT_EQ(third.part(0).base, 0.7f);
    EXPECT_FLOAT_EQ(first.part(0).base, 0.2f) << "the earlier instance keeps what it read";
}

TEST(HoardFolder, IsWritableWithWritePermissionOnly)
{
    XjString hoard;
    getHoardFolder(hoard);
    const fs::path path(hoard.getText());
    std::error_code ignored;
    const bool existed = fs::is_directory(path);
    fs::create_directories(path);
    EXPECT_TRUE(ZuzavUvivurEngine::isHoardWritable());
    const fs::perms before = fs::status(path).permissions();
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_FALSE(ZuzavUvivurEngine::isHoardWritable()) << "also for a process that could write it anyway";
    fs::permissions(path, before, ignored);
    if (!existed && fs::remove(path, ignored))
    {
        EXPECT_TRUE(ZuzavUvivurEngine::isHoardWritable()) << "not made yet, in a writable folder";
    }
}
} // namespace DefaultMultiInstall
