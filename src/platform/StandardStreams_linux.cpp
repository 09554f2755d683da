#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace msexport::platform {

void OpenStandardStreams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is the one missing, those below it being open.
            const int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != descriptor) {
                dup2(opened, descriptor);
                close(opened);
            }
        }
    }
}

void ReportErrorLine(const char* what) {
    std::fprintf(stderr, "msexport: error: %s\n", what);
    std::fflush(stderr);
}

}  // namespace msexport::platform
