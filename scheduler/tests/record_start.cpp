// Stands in for a program that quorvane starts: appends "<number of arguments> <working folder>
// LANGUAGE=<its value>" as one line to "started" in its working folder, then ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char **)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    const char *language = std::getenv("LANGUAGE");
    std::ofstream(cwd / "started", std::ios::app | std::ios::binary)
        << (argc - 1) << ' ' << cwd.generic_string() << " LANGUAGE=" << (language ? language : "") << '\n';
    return 0;
}
