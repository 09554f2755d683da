#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace hostkit {

// A cvParam as written, entities resolved.
struct CvParam {
    std::string accession;
    std::string name;
    std::string value;
    std::string unitAccession;
    std::string unitName;
};

// The file's referenceableParamGroups by id; elements pull them in by reference.
using ParamGroups = std::unordered_map<std::string, std::vector<CvParam>>;

}  // namespace hostkit
