/*
 * Reads and writes whole files in binary mode for tests, and ties a temporary directory to the
 * lifetime of a ScratchDirectory object. A file that cannot be opened or written raises
 * std::runtime_error with its path, while cleanup errors are dropped.
 */
#include "TestFiles.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace msexport::testing {

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    // An empty file sets failbit on bytes, as nothing is inserted, but str() still returns an
    // empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error reaches the check below, as does a failed
    // open; the destructor would swallow it.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::istringstream in(ReadFileBytes(path));
    std::vector<std::string> lines;
    // A CR before the LF stays in the line. "a\n\nb\n" gives "a", "" and "b", with no extra entry
    // for the final LF.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

std::filesystem::path FreshDirectory() {
    // Shared across threads, so calls that read the same stamp still build different names.
    static std::atomic<unsigned> made{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("msexport-test-" + std::to_string(stamp) + "-" + std::to_string(++made));
        // False means the directory already exists, so the next number is tried.
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

}  // namespace

ScratchDirectory::ScratchDirectory() : path_(FreshDirectory()) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;  // a leftover scratch directory must not fail the test run
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace msexport::testing
