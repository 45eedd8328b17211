// A program that crashes before main, as one whose static initialisation
// fails does: it never opens a log. Each start first adds a line to the file
// that MIRELVA_STARTS_FILE names, so that a caller can count the starts.
#include <cstdio>
#include <cstdlib>

namespace {

struct CrashBeforeMain {
    CrashBeforeMain()
    {
        if (const char* file = std::getenv("MIRELVA_STARTS_FILE")) {
            if (std::FILE* starts = std::fopen(file, "a")) {
                std::fputs("started\n", starts);
                std::fclose(starts);
            }
        }
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
};

const CrashBeforeMain crashBeforeMain;

} // namespace

int main()
{
    return 0;
}
