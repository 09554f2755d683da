#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace msexport {

// The host's libraries receive texts as writable NUL-terminated copies and may rewrite them; the
// caller's text then takes the copy's characters over its own length, which never changes.
template <typename Call>
auto CallWithWritableCopy(std::string& text, Call&& call) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    auto result = call(copy.data());
    std::copy_n(copy.begin(), text.size(), text.begin());
    return result;
}

}  // namespace msexport
