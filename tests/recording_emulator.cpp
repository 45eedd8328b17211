// Stands in for the emulator in tests: appends the arguments it was started
// with to launches.txt beside itself, one line per start, the arguments
// separated by the unit separator character; and writes the environment of
// the latest start to environment.txt beside it, one variable per line,
// before it records the start.

#include <cstdio>
#include <string>

namespace {

bool WriteEnvironment(const std::string& path, char* environment[])
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    for (char** variable = environment; variable && *variable; ++variable) {
        std::fputs(*variable, out);
        std::fputc('\n', out);
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char* argv[], char* envp[])
{
    std::string self = argv[0];
    const std::string dir = self.substr(0, self.find_last_of("/\\") + 1);
    if (!WriteEnvironment(dir + "environment.txt", envp))
        return 1;
    std::FILE* out = std::fopen((dir + "launches.txt").c_str(), "ab");
    if (!out)
        return 1;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += '\x1f';
        line += argv[i];
    }
    line += '\n';
    std::fputs(line.c_str(), out);
    std::fclose(out);
    return 0;
}
