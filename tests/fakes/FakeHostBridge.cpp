// The scripted host-link library: the lookup writes the reference the scenario gives.

#include <cstdint>
#include <cstring>

#include "FakeCallLog.h"
#include "FakeReference.h"
#include "FakeScenario.h"
#include "platform/CallingConvention.h"

extern "C" {

FAKEHOST_EXPORT std::int32_t HOST_CALL HostCurrentDataFile(unsigned char* reference) {
    const fakehost::Scenario& scenario = fakehost::CurrentScenario();
    fakehost::AppendCall("HostCurrentDataFile");
    fakehost::ExitIfScripted(scenario, "HostCurrentDataFile");
    if (scenario.reference.writes) {
        const fakehost::ReferenceBytes bytes = fakehost::LookupBytes(scenario.reference);
        std::memcpy(reference, bytes.data(), bytes.size());
    }
    return 1;
}

}  // extern "C"
