// Stands in for a program that quorvane starts: appends "<number of arguments> <working folder>" as
// one line to "started" in its working folder, then ends.
#include <filesystem>
#include <fstream>

int main(int argc, char **)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::ofstream(cwd / "started", std::ios::app | std::ios::binary)
        << (argc - 1) << ' ' << cwd.generic_string() << '\n';
    return 0;
}
