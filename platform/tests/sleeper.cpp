// Test helper: a program that only waits, for as many seconds as its argument says.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    std::this_thread::sleep_for(std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60));
    return 0;
}
