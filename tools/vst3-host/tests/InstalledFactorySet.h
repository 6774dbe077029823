#pragma once

// The built factory set installed into this test program's data folder by the generator program, as the
// run command installs it for a user; what the installation put there goes again at the end of the scope.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

class InstalledFactorySet
{
public:
    InstalledFactorySet()
    {
        sharedModule(); // points XDG_DATA_HOME at the test program's own data folder
        data = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Halcyra" / "HOARD" / "Nimbra";
        const std::string command =
            std::string("'") + NIMBRA_FACTORY_SET_PROGRAM + "' install '" + NIMBRA_FACTORY_SET_DIR + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return;
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        status = pclose(pipe);
        std::istringstream lines(output);
        const std::string prefix = "installed ";
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) installed.emplace_back(line.substr(prefix.size()));
    }
    ~InstalledFactorySet()
    {
        // The files installed, the factory patches and the user default the plug-in copied from the factory
        // default multi.
        std::error_code ignored;
        for (const std::filesystem::path& file : installed)
            std::filesystem::remove(file, ignored);
        for (const char* folder : {"Defaults", "Settings Library/Patches/Factory"})
            std::filesystem::remove_all(data / folder, ignored);
    }
    InstalledFactorySet(const InstalledFactorySet&) = delete;
    InstalledFactorySet& operator=(const InstalledFactorySet&) = delete;

    /** The plug-in's data folder. */
    std::filesystem::path data;
    /** What the generator program printed, and its exit status. */
    std::string output;
    int status = -1;
    /** The files the installation copied. */
    std::vector<std::filesystem::path> installed;
};
