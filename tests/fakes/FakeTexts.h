#pragma once

#include <cstring>
#include <string>

#include "FakeFailure.h"
#include "FakeScenario.h"

namespace fakehost {

// The host's libraries may rewrite a text they are handed in place; the scenario says which.
// The replacement never runs past the received text's own terminator.
inline void ApplyRewrite(const Scenario& scenario, const char* operation, const std::string& seen,
                         char* text) {
    if (const std::string* replacement = scenario.Rewrite(operation, seen)) {
        if (replacement->size() > std::strlen(text)) {
            Fail("a rewrite would run past the text it replaces");
        }
        std::memcpy(text, replacement->c_str(), replacement->size() + 1);
    }
}

}  // namespace fakehost
