#include "export/ClassifyTraceDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Environment.h"
#include "support/FakeHost.h"
#include "support/TestFiles.h"

namespace msexport {
namespace {

using testing::ReadCallLog;
using testing::ScratchDirectory;
using testing::SetEnvironmentVariable;

// What the fake raw-data library answers: which texts are analog, which parse into masses, and
// which texts a call leaves rewritten in its writable copy.
constexpr std::string_view kScenario = R"({
  "analog": {"A1": 1, "ANALOG 2": -3},
  "masses": {
    "44": {"result": 1, "slots": [44]},
    "44_45": {"result": 2, "slots": [44, 45]},
    "44+45": {"result": 2, "slots": [44, 45]},
    "NEG": {"result": -1, "slots": [9]},
    "M Z": {"result": 1, "slots": [77]},
    "50 51": {"result": 2, "slots": [50, 51]}
  },
  "rewrites": {
    "RawIsAnalogText": {"M_Z": "M Z"},
    "RawMassesFromText": {"50 51": "50_51"}
  }
})";

struct ClassifyCase {
    const char* text;
    std::int32_t previousKind;
    bool expectedResult;
    std::int32_t expectedKind;
    std::vector<std::string> expectedCalls;
    std::vector<float> expectedSlots;
};

std::string Analog(const char* text) {
    return std::string("RawIsAnalogText text=\"") + text + "\"";
}

std::string Masses(const char* text) {
    return std::string("RawMassesFromText text=\"") + text + "\" capacity=33 scratch=0";
}

std::vector<float> LeadingSlots(const ChroDesc& descriptor, std::size_t count) {
    std::vector<float> slots(count);
    if (count != 0) {
        std::memcpy(slots.data(), descriptor.massSlots, count * sizeof(float));
    }
    return slots;
}

TEST(ClassifyTraceDesc, SetsTheKindTheTextNamesThroughTheRawDataLibrary) {
    const ClassifyCase cases[] = {
        // Fixed names, compared after trimming spaces and upper-casing, never reach the library.
        {"TIC", TraceKindAnalog, true, TraceKindTic, {}, {}},
        {"  tic  ", TraceKindBpi, true, TraceKindTic, {}, {}},
        {"bPi", TraceKindTic, true, TraceKindBpi, {}, {}},
        {" BPI ", TraceKindMass, true, TraceKindBpi, {}, {}},
        // A tab is not trimmed: the text is no longer a fixed name.
        {"\tTIC", TraceKindBpi, false, TraceKindBpi, {Analog("\\tTIC"), Masses("\\tTIC")}, {}},
        // Analog texts, accepted by any non-zero answer; the library sees the normalised text.
        {" a1 ", TraceKindTic, true, TraceKindAnalog, {Analog("A1")}, {}},
        {"analog 2", TraceKindTic, true, TraceKindAnalog, {Analog("ANALOG 2")}, {}},
        // Mass texts: joined when they hold "_" or "+".
        {"44", TraceKindTic, true, TraceKindMass, {Analog("44"), Masses("44")}, {44}},
        {" 44_45 ",
         TraceKindTic,
         true,
         TraceKindMassJoined,
         {Analog("44_45"), Masses("44_45")},
         {44, 45}},
        {"44+45",
         TraceKindTic,
         true,
         TraceKindMassJoined,
         {Analog("44+45"), Masses("44+45")},
         {44, 45}},
        // Texts that yield nothing keep the kind the previous trace left.
        {"xyz", TraceKindBpi, false, TraceKindBpi, {Analog("XYZ"), Masses("XYZ")}, {}},
        {"xyz", TraceKindTic, false, TraceKindTic, {Analog("XYZ"), Masses("XYZ")}, {}},
        {"neg",
         TraceKindMassJoined,
         false,
         TraceKindMassJoined,
         {Analog("NEG"), Masses("NEG")},
         {}},
        {"   ", TraceKindAnalog, false, TraceKindAnalog, {Analog(""), Masses("")}, {}},
        // Each call sees the text as the one before left it, and so does the final test.
        {"m_z", TraceKindTic, true, TraceKindMass, {Analog("M_Z"), Masses("M Z")}, {77}},
        {"50 51",
         TraceKindTic,
         true,
         TraceKindMassJoined,
         {Analog("50 51"), Masses("50 51")},
         {50, 51}},
    };

    ScratchDirectory dir;
    testing::WriteFileBytes(dir / "scenario.json", kScenario);
    SetEnvironmentVariable(testing::kScenarioVariable, (dir / "scenario.json").string());
    int index = 0;
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text \"" << c.text << "\"");
        const auto log = dir / ("calls-" + std::to_string(++index) + ".log");
        SetEnvironmentVariable(testing::kCallLogVariable, log.string());
        ChroDesc descriptor{};
        descriptor.kind = c.previousKind;
        const std::string text = c.text;

        EXPECT_EQ(ClassifyTraceDesc(text, descriptor), c.expectedResult);
        EXPECT_EQ(descriptor.kind, c.expectedKind);
        EXPECT_EQ(ReadCallLog(log), c.expectedCalls);
        EXPECT_EQ(LeadingSlots(descriptor, c.expectedSlots.size()), c.expectedSlots);
        EXPECT_EQ(text, c.text) << "the caller's text is only read";
    }
    SetEnvironmentVariable(testing::kCallLogVariable, "");
    SetEnvironmentVariable(testing::kScenarioVariable, "");
}

}  // namespace
}  // namespace msexport
