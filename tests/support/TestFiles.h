#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace msexport::testing {

// The file's bytes exactly as stored; throws naming the file when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The file's lines without their LF ends.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// A directory of its own for one test, removed with everything in it when the test is done.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace msexport::testing
