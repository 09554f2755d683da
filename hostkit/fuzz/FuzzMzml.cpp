// Feeds arbitrary bytes to the host kit as a data file: the reader opens it and reads every
// summary, spectrum, chromatogram and trace; in the fuzzing build the three libraries' operations
// then run over it as the program calls them (header, scan statistics, spectra, traces,
// integration, the peak block copied out). A refusal of the input is the expected outcome; a
// crash, a sanitizer report, running out of memory or an exception of another kind is a fault.
//
// A first byte of 1, 2 or 3 selects a mode for the rest of the input: 1 wraps it in a gzip stream,
// 2 puts a run of spaces longer than the reader's scan chunk into it, 3 does both. With 2 and 3,
// bytes 1 and 2 (little-endian) place the run as a fraction of the rest and byte 3 lengthens it
// by up to 1 MiB more. Any other first byte leaves the input as it is.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "MzmlText.h"
#include "hostkit/Acquisition.h"
#include "hostkit/ReadError.h"
#include "hostkit/Trace.h"

#if defined(HOSTKIT_OPERATIONS_THROW)
#include <vector>

#include "TrelmoApi.h"
#include "hostkit/HostRecords.h"
#include "platform/GlobalMemoryApi.h"

extern "C" {
std::int32_t HostCurrentDataFile(hostkit::DataFileRef* ref);
void HostCopyBytes(void* destination, const void* source, std::int32_t length);
std::int16_t RawLoadHeader(hostkit::DataFileRef* ref, hostkit::RawHeader* header);
std::int32_t RawFunctionScanCount(hostkit::DataFileRef* ref);
void RawLoadScanStats(hostkit::DataFileRef* ref, std::int32_t scan, std::int32_t minusOne,
                      hostkit::ScanStats* stats);
void RawLoadSpectrum(hostkit::DataFileRef* ref, std::int32_t scan, std::int32_t minusOne,
                     std::int32_t one, std::int32_t points, float* mz, float* intensity);
std::int32_t RawLoadTrace(hostkit::DataFileRef* ref, char* text, std::int32_t minusOne,
                          std::int32_t one, std::int32_t scans, float* times, float* intensities,
                          float* scanNumbers);
std::int16_t RawMassesFromText(char* text, void* firstSlot, std::int32_t capacity,
                               std::int32_t* scratch);
}
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLongestRunBeyondTheChunk = std::uint64_t{1} << 20;
constexpr std::uint64_t kScanChunk = std::uint64_t{4} << 20;

struct DataFileBytes {
    std::string_view before;
    std::uint64_t spaces = 0;
    std::string_view after;
    bool gzip = false;
};

DataFileBytes Decode(std::string_view input) {
    DataFileBytes bytes{input, 0, {}, false};
    if (input.empty() || input[0] < 1 || input[0] > 3) {
        return bytes;
    }
    const int mode = input[0];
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
    bytes.spaces = kScanChunk + 1 + (byte(3) * kLongestRunBeyondTheChunk / 255);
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
#if defined(HOSTKIT_FUZZ_PARAMS_FILE)
        fs::copy_file(HOSTKIT_FUZZ_PARAMS_FILE,
                      root_ / "host" / "integration" / "ChrIntegrate.params",
                      fs::copy_options::overwrite_existing);
#endif
        ::setenv("HOSTKIT_DIR", (root_ / "host").c_str(), 1);
    }
    ~Workspace() {
        Remove();
    }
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
        const fs::path path = root_ / "data" / (name_ + ".mzML");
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

#if defined(HOSTKIT_OPERATIONS_THROW)
extern "C" void RemoveWorkspaceOnDeath() {
    TheWorkspace().Remove();
}
#endif

// Refusals end an operation the way the libraries report them; running out of memory is a fault.
template <class Call>
bool Refused(Call&& call) {
    try {
        call();
        return false;
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (const std::exception&) {
        return true;
    }
}

void ReadEverything(hostkit::Acquisition& acquisition) {
    for (int function = 1; function <= acquisition.FunctionCount(); ++function) {
        for (std::int32_t scan = 1; scan <= acquisition.ScanCount(function); ++scan) {
            Refused([&] { acquisition.Summary(function, scan); });
            Refused([&] { acquisition.Spectrum(function, scan); });
        }
        for (const char* text : {"TIC", "BPI", "44+100_200", "ANALOG 1"}) {
            Refused([&] {
                hostkit::BuildTrace(acquisition, function, hostkit::TraceRequestFromText(text));
            });
        }
    }
    Refused([&] { acquisition.Chromatograms(); });
}

#if defined(HOSTKIT_OPERATIONS_THROW)

void CopyPeaksOut(std::uint32_t handle, std::int32_t count) {
    if (handle == 0) {
        return;
    }
    std::vector<hostkit::PeakRecord> peaks(static_cast<std::size_t>(count));
    const void* block = GlobalLock(handle);
    HostCopyBytes(peaks.data(), block,
                  static_cast<std::int32_t>(peaks.size() * sizeof(hostkit::PeakRecord)));
    GlobalUnlock(handle);
    GlobalFree(handle);
}

void Integrate(hostkit::DataFileRef& ref, const hostkit::IntegrationParams& params) {
    for (const hostkit::TrelmoTraceKind kind :
         {hostkit::kTrelmoKindTic, hostkit::kTrelmoKindBpi, hostkit::kTrelmoKindMass}) {
        hostkit::ChroDesc desc{};
        desc.kind = kind;
        if (kind == hostkit::kTrelmoKindMass) {
            char mass[] = "44";
            std::int32_t scratch = 0;
            RawMassesFromText(mass, desc.massSlots, hostkit::kChroDescMassSlots, &scratch);
        }
        std::uint32_t handle = 0;
        std::int32_t count = 0;
        std::int32_t spare = 0;
        auto block = params;
        if (!Refused([&] {
                PeakFindInTrace(0, &ref, &desc, &handle, &count, &spare, &block, 0, 0, 0);
            })) {
            CopyPeaksOut(handle, count);
        }
    }
}

void ReadFunction(hostkit::DataFileRef& ref, const hostkit::IntegrationParams& params) {
    std::int32_t scans = 0;
    if (Refused([&] { scans = RawFunctionScanCount(&ref); })) {
        return;
    }
    for (std::int32_t scan = 1; scan <= scans; ++scan) {
        hostkit::ScanStats stats{};
        if (Refused([&] { RawLoadScanStats(&ref, scan, -1, &stats); }) || stats.pointCount < 0) {
            continue;
        }
        // Sized by the reported count before the values are asked for, as the program does.
        const auto points = static_cast<std::size_t>(stats.pointCount);
        const std::unique_ptr<float[]> mz(new float[points]);
        const std::unique_ptr<float[]> intensity(new float[points]);
        Refused([&] {
            RawLoadSpectrum(&ref, scan, -1, 1, stats.pointCount, mz.get(), intensity.get());
        });
    }
    const auto count = static_cast<std::size_t>(scans);
    std::vector<float> times(count);
    std::vector<float> intensities(count);
    std::vector<float> scanNumbers(count);
    for (const char* text : {"TIC", "BPI", "44", "ANALOG 1"}) {
        std::string copy = text;
        Refused([&] {
            RawLoadTrace(&ref, copy.data(), -1, 1, scans, times.data(), intensities.data(),
                         scanNumbers.data());
        });
    }
    Integrate(ref, params);
}

void CallOperations() {
    static const hostkit::IntegrationParams params = [] {
        hostkit::IntegrationParams block{};
        PeakLoadParams("ChrIntegrate", &block);
        return block;
    }();
    hostkit::DataFileRef ref{};
    hostkit::RawHeader header{};
    if (Refused([&] { HostCurrentDataFile(&ref); }) ||
        Refused([&] { RawLoadHeader(&ref, &header); })) {
        return;
    }
    for (std::int16_t function = 1; function <= header.functionCount; ++function) {
        ref.function = function;
        ReadFunction(ref, params);
    }
}

#endif

}  // namespace

#if defined(HOSTKIT_OPERATIONS_THROW)
extern "C" void __sanitizer_set_death_callback(void (*callback)());

// A sanitizer's report ends the process without static destructors.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    TheWorkspace();
    __sanitizer_set_death_callback(RemoveWorkspaceOnDeath);
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Workspace& workspace = TheWorkspace();
    const fs::path path = workspace.Write(
        Expand(Decode(std::string_view(reinterpret_cast<const char*>(data), size))));
    try {
        ReadEverything(hostkit::Acquisition::Open(path));
#if defined(HOSTKIT_OPERATIONS_THROW)
        // Over a file the reader refuses, every operation would stop at the same refusal.
        CallOperations();
#endif
    } catch (const hostkit::ReadError&) {
        // Rejected input is the expected outcome for most of it.
    }
    hostkit::Acquisition::Close(path);
    std::error_code ignored;
    fs::remove(path, ignored);
    return 0;
}
