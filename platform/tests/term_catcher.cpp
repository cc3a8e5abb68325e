// Test helper: a program that is asked to end. "save": on SIGTERM writes "saved" to the marker file
// and ends with 0; "ignore": ignores SIGTERM, so only SIGKILL ends it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static const char *marker = nullptr;

extern "C" void onTerm(int)
{
    if (FILE *f = std::fopen(marker, "w")) {
        std::fputs("saved", f);
        std::fclose(f);
    }
    _exit(0);
}

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    marker = argv[1];
    std::signal(SIGTERM, std::strcmp(argv[2], "ignore") == 0 ? SIG_IGN : onTerm);
    // Ready: the test waits for this file before it asks the program to end.
    if (FILE *f = std::fopen((std::string(marker) + ".ready").c_str(), "w")) std::fclose(f);
    for (int i = 0; i < 600; ++i) sleep(1);
    return 0;
}
