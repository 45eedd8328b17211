// Squats a named pipe, as another user of the machine could: creates the pipe
// named by its argument before anybody else does, open to everybody, and
// keeps a free instance of it waiting. Prints "squatting" once the pipe is
// there and "captured" for every client that connects; ends when killed.

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const std::string name = std::string("\\\\.\\pipe\\") + argv[1];

    // A null access list: anybody may connect, and add instances.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    for (bool first = true;; first = false) {
        const HANDLE pipe = CreateNamedPipeA(name.c_str(),
                                             PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                             4096, 4096, 0, &attributes);
        if (pipe == INVALID_HANDLE_VALUE) {
            std::printf("failed:%lu\n", GetLastError());
            std::fflush(stdout);
            return 1;
        }
        if (first) {
            std::puts("squatting");
            std::fflush(stdout);
        }
        // The connected instance stays open, as it would for an impostor
        // that keeps later starts waiting.
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            std::puts("captured");
            std::fflush(stdout);
        }
    }
}
