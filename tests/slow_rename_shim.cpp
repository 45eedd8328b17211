// Loaded with LD_PRELOAD: makes every rename or link onto a file named
// Launcher.ini (a new file is linked into place from an unnamed temporary
// one) take SLOW_RENAME_MS milliseconds longer, as on a slow network home folder,
// so that a launcher is seen while it is still writing its file on the way
// out. Where SLOW_RENAME_MARK names a file, that file is created as the
// delay begins.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void delayIfLauncherFile(const char* target)
{
    const char* const suffix = "/Launcher.ini";
    const std::size_t length = std::strlen(target);
    const std::size_t suffixLength = std::strlen(suffix);
    const char* const delay = std::getenv("SLOW_RENAME_MS");
    if (!delay || length < suffixLength || std::strcmp(target + length - suffixLength, suffix) != 0)
        return;
    if (const char* const mark = std::getenv("SLOW_RENAME_MARK")) {
        const int file = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (file >= 0)
            ::close(file);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
}

template<typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    delayIfLauncherFile(to);
    return real(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    delayIfLauncherFile(to);
    return real(fromFolder, from, toFolder, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    delayIfLauncherFile(to);
    return real(fromFolder, from, toFolder, to, flags);
}
