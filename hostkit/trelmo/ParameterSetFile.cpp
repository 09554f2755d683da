/*
 * Loads integration parameters by set name. The name is checked before it becomes part of a path,
 * then the file is read whole and its text parsed. Bad names, unreadable files and parse errors
 * surface as a ParameterError that names the set.
 */
#include "ParameterSetFile.h"

#include <fstream>
#include <sstream>
#include <string>

#include "ParameterSet.h"
#include "hostkit/HostDirectory.h"
#include "hostkit/ReadError.h"

namespace hostkit::trelmo {
namespace {

std::string SetLabel(std::string_view name) {
    return "set '" + std::string(name) + "'";
}

void RequirePlainFileName(std::string_view name) {
    const char* problem = nullptr;
    if (name.empty()) {
        problem = "an empty name";
    } else if (name.find_first_of("/\\:") != std::string_view::npos) {
        problem = "not a plain file name (path separator)";
    } else if (name == "." || name == ".." || name.find("..") != std::string_view::npos) {
        problem = "not a plain file name (\"..\")";
    } else if (name.size() >= kIntegrationParamsSetNameSize) {
        problem = "longer than 63 characters";
    }
    if (problem != nullptr) {
        throw ParameterError(SetLabel(name) + ": " + problem);
    }
}

std::string ReadWholeFile(const std::filesystem::path& path, std::string_view name) {
    // With an error code the check does not throw on a filesystem error but gives false, which
    // ends in the same ParameterError as a missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw ParameterError(SetLabel(name) + ": no parameter set file " + path.string());
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // A failed open shows here. An empty file passes: inserting no characters sets the fail bit of
    // text, not of stream, so the parser gets an empty string.
    if (!stream) {
        throw ParameterError(SetLabel(name) + ": cannot read " + path.string());
    }
    return std::move(text).str();
}

}  // namespace

std::filesystem::path ParameterSetPath(std::string_view name) {
    RequirePlainFileName(name);
    try {
        return HostDirectory() / "integration" / (std::string(name) + ".params");
    } catch (const ReadError& error) {
        throw ParameterError(SetLabel(name) + ": " + error.what());
    }
}

IntegrationParams LoadParameterSet(std::string_view name) {
    const std::filesystem::path path = ParameterSetPath(name);
    const std::string text = ReadWholeFile(path, name);
    // Only the parser's errors gain the label and path here; those thrown above already name the
    // set.
    try {
        return ParseParameterSet(text, name);
    } catch (const ParameterError& error) {
        throw ParameterError(SetLabel(name) + " (" + path.string() + "): " + error.what());
    }
}

}  // namespace hostkit::trelmo
