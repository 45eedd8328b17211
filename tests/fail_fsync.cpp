// Loaded into a child process with LD_PRELOAD: every fsync and fdatasync
// fails with EIO, as when a network home folder loses its server or a disk
// reports an I/O error only once the data is flushed.

#include <unistd.h>

#include <cerrno>

extern "C" int fsync(int)
{
    errno = EIO;
    return -1;
}

extern "C" int fdatasync(int)
{
    errno = EIO;
    return -1;
}
