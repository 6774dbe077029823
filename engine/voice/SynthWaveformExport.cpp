/*
 * Keeps one process-wide bank of wavetables for a caller to fill and saves it to a file in the
 * home folder. The caller writes through the pointer from getExportBank first, because
 * exportWaveform saves whatever the bank then holds, zeros if untouched. The name and the folder
 * are both checked before saving starts.
 */
#include "engine/voice/SynthWaveformExport.h"

#include "engine/voice/UserWaveformTable.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kTableSize = UserWaveformTable::kTableSize;
constexpr int kTableCount = UserWaveformTable::kTableCount;

float* exportBank()
{
    // Never resized, so pointers handed out earlier stay valid.
    static std::vector<float> bank(size_t(kTableSize) * kTableCount, 0.0f);
    return bank.data();
}

} // namespace

std::string exportFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A zero return can still mean no entry, hence the test of found. pw_dir points into buffer,
    // so it is copied into the returned string.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return found->pw_dir;
    return {};
}

void getExportBank(float*& tables, int& tableSize, int& tableCount)
{
    tables = exportBank();
    tableSize = kTableSize;
    tableCount = kTableCount;
}

bool exportFileName(const char* name, char* out, int outSize)
{
    if (name == nullptr || name[0] == '\0' || out == nullptr || outSize <= 0) return false;
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strstr(name, "..") != nullptr)
        return false;
    std::string file(name);
    for (char& c : file)
        if (c == ' ' || c == '-' || c == '+') c = '_';
    file += ".stmwf";
    // Leaves room for the terminator: "A+B" becomes "A_B.stmwf", 9 characters, and needs outSize
    // 10.
    if (int(file.size()) >= outSize) return false;
    std::memcpy(out, file.c_str(), file.size() + 1);
    return true;
}

int exportWaveform(const char* name)
{
    char file[1024];
    if (!exportFileName(name, file, int(sizeof(file)))) return 0;
    const std::string home = exportFolder();
    if (home.empty() || access(home.c_str(), W_OK) != 0) return 0;
    const std::string path = home + "/" + file;
    saveWaveformFile(path.c_str(), exportBank());
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size == UserWaveformTable::kTotalBytes ? 1 : 0;
}
