// The tool as a user meets it: exit status, standard output and standard error.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SimulatedFile.h"

namespace hostkit::simulator {
namespace {

// What one run left behind. A status of -1 means the command did not exit normally, since real
// exit codes run from 0 to 255.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps a word in single quotes so that the shell takes it literally, spaces and dollar signs
// included. A single quote cannot be escaped inside single quotes, so it closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the tool through the shell with its two streams redirected to files in the test's
// directory, then reads both back. A second run in the same test overwrites those files, so the
// texts are kept in the Outcome.
Outcome RunMsxsim(const std::vector<std::string>& arguments) {
    const std::filesystem::path directory = TestDirectory();
    std::string command = Quoted(MSXSIM_PATH);
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    command += " > " + Quoted((directory / "stdout").string()) + " 2> " +
               Quoted((directory / "stderr").string());
    const int status = std::system(command.c_str());
    Outcome outcome;
    // std::system returns a wait status, not the exit code, so the code has to be unpacked before
    // it can be compared with 1 or 2.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadWhole(directory / "stdout");
    outcome.err = ReadWhole(directory / "stderr");
    return outcome;
}

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // the whole of standard error
};

// A bad command line exits 2 with one line naming the fault and a pointer to the help; options
// that cannot make a file together exit 2 as well; a file that cannot be written exits 1.
TEST(MsxsimTest, ExitStatusAndMessageSayWhatWentWrong) {
    const std::string dir = TestDirectory().string();
    const std::string missing = dir + "/missing/x.mzML";
    const std::string out = dir + "/x.mzML";
    const std::string tryHelp = "Try 'msxsim --help'.\n";
    // Faults in a single argument, or a required one left out, end with the help hint; the clash
    // of ions comes from options taken together and exits 2 without it. /dev/full can be opened
    // but refuses writes for lack of space, so it reaches the write error rather than the create
    // error.
    const Case cases[] = {
        {"unknown option",
         {"-o", out, "--bogus"},
         2,
         "msxsim: unknown option '--bogus'\n" + tryHelp},
        {"missing value", {"-o", out, "--scans"}, 2, "msxsim: --scans needs a value\n" + tryHelp},
        {"value of a flag",
         {"-o", out, "--dense=1"},
         2,
         "msxsim: --dense takes no value\n" + tryHelp},
        {"stray word", {"-o", out, "600"}, 2, "msxsim: unknown option '600'\n" + tryHelp},
        {"bad value",
         {"-o", out, "--compression", "lzma"},
         2,
         "msxsim: --compression: unknown compression 'lzma' (none, zlib, linear, pic, slof, "
         "linear-zlib, pic-zlib, slof-zlib)\n" +
             tryHelp},
        {"no output", {"--scans", "3"}, 2, "msxsim: --output is required\n" + tryHelp},
        {"ions on one point",
         {"-o", out, "--points", "2"},
         2,
         "msxsim: ions at m/z 44 and 128.1 fall on the same grid point; use more --points\n"},
        {"missing directory",
         {"-o", missing, "--scans", "2"},
         1,
         "msxsim: cannot create " + missing + ": No such file or directory\n"},
        {"full disk",
         {"-o", "/dev/full", "--scans", "200"},
         1,
         "msxsim: cannot write /dev/full: No space left on device\n"},
        {"manifest in a missing directory",
         {"-o", out, "--scans", "2", "--manifest", missing},
         1,
         "msxsim: cannot create manifest " + missing + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunMsxsim(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
        EXPECT_EQ(outcome.out, "") << c.what;
    }
}

// A manifest that cannot be written is a failure too, though the mzML file is whole.
TEST(MsxsimTest, ManifestOnAFullDiskFails) {
    const std::string out = (TestDirectory() / "x.mzML").string();
    const Outcome outcome =
        RunMsxsim({"-o", out, "--scans", "2", "--no-peaks", "--manifest", "/dev/full"});
    EXPECT_EQ(outcome.status, 1);
    // Buffered output may meet the full device at a write or not until the close, so either
    // message is accepted.
    EXPECT_TRUE(outcome.err ==
                    "msxsim: cannot write manifest /dev/full: No space left on device\n" ||
                outcome.err == "msxsim: cannot close manifest /dev/full: No space left on device\n")
        << outcome.err;
}

TEST(MsxsimTest, WritesAndSaysWhatItWrote) {
    const std::filesystem::path out = TestDirectory() / "x.mzML";
    const Outcome written = RunMsxsim({"-o", out.string(), "--scans", "4", "--points", "20"});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err, "");
    // The size is read after the tool has exited, so the reported byte count must equal that of
    // the finished file.
    EXPECT_EQ(written.out, "msxsim: wrote " + out.string() + ": 4 spectra, 3 chromatograms, " +
                               std::to_string(std::filesystem::file_size(out)) + " bytes\n");

    const Outcome help = RunMsxsim({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only the first line is pinned, so the option list may change freely.
    EXPECT_TRUE(help.out.starts_with("Usage: msxsim -o FILE [options]\n")) << help.out;
}

}  // namespace
}  // namespace hostkit::simulator
