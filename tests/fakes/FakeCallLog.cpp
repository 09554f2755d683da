/*
 * Appends the fake host's call lines to the file the environment names. The variable is read again
 * on every call, while the stream stays open between calls and is replaced only when the path
 * changes. A log that cannot be opened or written ends the process through Fail.
 */
#include "FakeCallLog.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "FakeFailure.h"

namespace fakehost {

namespace {

struct OpenLog {
    std::string path;
    std::FILE* stream = nullptr;
};

OpenLog& Log() {
    static OpenLog log;
    return log;
}

const char* LogPath() {
    const char* path = std::getenv("FAKEHOST_CALLLOG");
    // A variable set to an empty text counts as unset.
    return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

bool CallLogWanted() {
    return LogPath() != nullptr;
}

void AppendCall(const std::string& line) {
    const char* path = LogPath();
    if (path == nullptr) {
        return;
    }
    OpenLog& log = Log();
    if (log.stream == nullptr || log.path != path) {
        if (log.stream != nullptr) {
            std::fclose(log.stream);
        }
        // Append mode: the three fake libraries each hold the file open and their lines must
        // interleave in call order.
        log.stream = std::fopen(path, "ab");
        log.path = path;
        if (log.stream == nullptr) {
            Fail("cannot open the call log named by FAKEHOST_CALLLOG");
        }
    }
    const std::string terminated = line + "\n";
    // Flushed line by line, so a call that then ends the process abruptly is still in the log.
    if (std::fputs(terminated.c_str(), log.stream) < 0 || std::fflush(log.stream) != 0) {
        Fail("cannot write the call log");
    }
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Plain char may be signed; as unsigned, byte 0xE9 compares as 233 and gives the digits E
        // and 9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            constexpr char kHex[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace fakehost
