#include <cstdint>
#include <cstdlib>
#include <cstring>

#define SYNTH_EXPORT extern "C" __attribute__((visibility("default")))

// Directory text from SYNTHHOST_DIR (with its trailing separator), name text "bench".
SYNTH_EXPORT std::int32_t HostCurrentDataFile(char* reference) {
    const char* directory = std::getenv("SYNTHHOST_DIR");
    std::strncpy(reference + 2, directory != nullptr ? directory : "", 258);
    std::strcpy(reference + 262, "bench");
    return 1;
}
