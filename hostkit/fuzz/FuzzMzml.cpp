// Feeds arbitrary bytes to the host kit as a data file, which the reader opens and then reads
// whole (FuzzRead.h says how). A refusal of the input is the expected outcome; a crash, a
// sanitizer report, running out of memory or an exception of another kind is a fault.
//
// A first byte of 1, 2 or 3 selects a mode for the rest of the input: 1 wraps it in a gzip stream,
// 2 puts a run of spaces longer than the reader's scan chunk into it, 3 does both. With 2 and 3,
// bytes 1 and 2 (little-endian) place the run as a fraction of the rest and byte 3 lengthens it
// by up to 64 KiB more. Any other first byte leaves the input as it is.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "AcquisitionIndex.h"
#include "FuzzRead.h"
#include "MzmlText.h"
#include "hostkit/Acquisition.h"
#include "hostkit/ReadError.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLongestRunBeyondTheChunk = std::uint64_t{64} << 10;

struct DataFileBytes {
    std::string_view before;
    std::uint64_t spaces = 0;
    std::string_view after;
    bool gzip = false;
};

DataFileBytes Decode(std::string_view input) {
    DataFileBytes bytes{input, 0, {}, false};
    const int mode = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    if (mode < 1 || mode > 3) {
        return bytes;
    }
    bytes.gzip = (mode & 1) != 0;
    if ((mode & 2) == 0) {
        bytes.before = input.substr(1);
        return bytes;
    }
    if (input.size() < 4) {
        return bytes;
    }
    const auto byte = [&](std::size_t i) {
        return std::size_t{static_cast<unsigned char>(input[i])};
    };
    const std::string_view rest = input.substr(4);
    const std::size_t at = rest.size() * (byte(1) | (byte(2) << 8)) >> 16;
    bytes.before = rest.substr(0, at);
    bytes.after = rest.substr(at);
    bytes.spaces = hostkit::kScanChunk + 1 + (byte(3) * kLongestRunBeyondTheChunk / 255);
    return bytes;
}

std::string Expand(const DataFileBytes& bytes) {
    if (bytes.gzip) {
        return hostkit::test_support::GzipWithSpaceRun(bytes.before, bytes.spaces, bytes.after);
    }
    return std::string(bytes.before) + std::string(bytes.spaces, ' ') + std::string(bytes.after);
}

// A host directory (sample list, integration parameters) and a data directory of this process,
// removed when the process ends. Each input gets a data file of its own name, since the libraries
// keep the last file they resolved by its name.
class Workspace {
  public:
    Workspace()
        : root_(fs::temp_directory_path() / ("hostkit-fuzz-" + std::to_string(::getpid()))) {
        fs::create_directories(root_ / "host" / "integration");
        fs::create_directories(root_ / "data");
        fs::copy_file(HOSTKIT_FUZZ_PARAMS_FILE,
                      root_ / "host" / "integration" / "ChrIntegrate.params",
                      fs::copy_options::overwrite_existing);
        ::setenv("HOSTKIT_DIR", (root_ / "host").c_str(), 1);
    }
    ~Workspace() { Remove(); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    void Remove() noexcept {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Writes the data file and a sample list that designates it.
    fs::path Write(const std::string& contents) {
        name_ = "run-" + std::to_string(++inputs_);
        std::ofstream(root_ / "host" / "samples.tsv", std::ios::trunc)
            << "designated\tdirectory\tname\tdescription\n*\t" << (root_ / "data").string() << "/\t"
            << name_ << "\tfuzzed input\n";
        fs::path path = root_ / "data" / (name_ + ".mzML");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return path;
    }

  private:
    fs::path root_;
    std::string name_;
    unsigned long long inputs_ = 0;
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

extern "C" void RemoveWorkspaceOnDeath() {
    TheWorkspace().Remove();
}

}  // namespace

// Present in sanitized builds only; a sanitizer's report ends the process without destructors.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    TheWorkspace();
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(RemoveWorkspaceOnDeath);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Workspace& workspace = TheWorkspace();
    const fs::path path = workspace.Write(
        Expand(Decode(std::string_view(reinterpret_cast<const char*>(data), size))));
    try {
        hostkit::fuzz::ReadAcquisition(hostkit::Acquisition::Open(path));
    } catch (const hostkit::ReadError&) {
        // Rejected input is the expected outcome for most of it.
    }
    hostkit::Acquisition::Close(path);
    std::error_code ignored;
    fs::remove(path, ignored);
    return 0;
}
