/*
 * Passes open report files from one process to another over a local socket, so that the receiver
 * can finish a file without opening its name. OfferToSupervisor notes the file's device and inode
 * in the slot and sends the descriptor. RewriteFileEnd later drains the socket, picks the
 * descriptor whose device and inode match the slot, writes the given bytes and sets the file's
 * length. Received descriptors gather in one process-wide list, which later calls search again.
 */
#include "platform/FileRecovery.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace msexport::platform {

namespace {

[[noreturn]] void ThrowErrno(const char* action) {
    throw std::runtime_error(std::string(action) + ": " + std::strerror(errno));
}

// The descriptors the worker offered, kept open until this process ends: each holds its file's
// lock, so no second run takes a report before this run is over.
std::vector<int>& OfferedFiles() {
    static std::vector<int> files;
    return files;
}

// Messages queued on the socket keep their descriptors after the worker that sent them is gone.
void ReceiveOfferedFiles(int receiveEnd) {
    for (;;) {
        char byte = 0;
        // Each offer carries one byte of data, so reading one byte at a time takes one offer per
        // call and keeps its descriptor apart from the next.
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(receiveEnd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the offering end is closed, and a negative result includes an empty queue,
        // since the call does not wait. Either way the descriptors gathered so far stay in the
        // list.
        if (got <= 0) {
            return;
        }
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr;
             part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS &&
                part->cmsg_len == CMSG_LEN(sizeof(int))) {
                int file = -1;
                std::memcpy(&file, CMSG_DATA(part), sizeof file);
                OfferedFiles().push_back(file);
            }
        }
    }
}

// Descriptor numbers differ between processes, so the match is on device and inode, which stay the
// same however the file was reached or renamed.
bool IsFile(int descriptor, const ReportSlot& slot) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<std::uint64_t>(status.st_dev) == slot.fileVolume &&
           static_cast<std::uint64_t>(status.st_ino) == slot.fileIndex;
}

// Drains the socket first, because an offer may still be queued there. If a file was offered
// twice, the first match serves, as both descriptors reach the same inode.
int OfferedFileOf(const ReportSlot& slot, std::int64_t receiveEnd) {
    ReceiveOfferedFiles(static_cast<int>(receiveEnd));
    for (const int file : OfferedFiles()) {
        if (IsFile(file, slot)) {
            return file;
        }
    }
    throw std::runtime_error("the worker never handed it over");
}

}  // namespace

std::string AbsoluteFileName(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::vector<char> directory(4096);
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            ThrowErrno("cannot read the current directory");
        }
        // ERANGE means the name did not fit, so the buffer doubles, from 4096 to 8192 and so on,
        // until it does.
        directory.resize(directory.size() * 2);
    }
    return std::string(directory.data()) + "/" + path;
}

FileChannel OpenFileChannel() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ThrowErrno("cannot make the channel for the report files");
    }
    return {ends[0], ends[1]};
}

void CloseReceiveEnd(const FileChannel& channel) {
    close(static_cast<int>(channel.receiveEnd));
}

void CloseOfferEnd(const FileChannel& channel) {
    close(static_cast<int>(channel.offerEnd));
}

void OfferToSupervisor(std::FILE* file, std::int64_t offerEnd, ReportSlot& slot) {
    const int descriptor = fileno(file);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        ThrowErrno("cannot tell which file it is");
    }
    // The identity is recorded before the send, so after a failed send the slot names a file that
    // never arrived, and OfferedFileOf throws for it.
    slot.fileVolume = static_cast<std::uint64_t>(status.st_dev);
    slot.fileIndex = static_cast<std::uint64_t>(status.st_ino);
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &descriptor, sizeof descriptor);
    // Does not wait when the socket's buffer is full: that throws, like every other failure except
    // an interrupted call. MSG_NOSIGNAL turns a closed receiving end into an error instead of a
    // fatal SIGPIPE.
    while (sendmsg(static_cast<int>(offerEnd), &message, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        if (errno != EINTR) {
            ThrowErrno("cannot hand it to the supervising process");
        }
    }
}

void RewriteFileEnd(const ReportSlot& slot, std::int64_t receiveEnd, std::uint64_t offset,
                    const char* bytes, std::size_t count, std::uint64_t end) {
    const int file = OfferedFileOf(slot, receiveEnd);
    std::size_t done = 0;
    while (done < count) {
        // A write may be partial. With offset 100 and count 30, a first write of 20 bytes leaves
        // 10 to go at 120. Since pwrite takes its own offset, the file position shared with the
        // worker's descriptor is not moved.
        const ssize_t wrote =
            pwrite(file, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            ThrowErrno("cannot write to it");
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Cutting comes after the writing, so whatever lay beyond `end` goes, whether old content or
    // new bytes.
    if (ftruncate(file, static_cast<off_t>(end)) != 0) {
        ThrowErrno("cannot cut it");
    }
}

}  // namespace msexport::platform
