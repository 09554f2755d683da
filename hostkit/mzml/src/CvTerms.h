/*
 * Spells out as compile-time text the accessions that parsed params are compared with, so
 * recognising a term is a plain string comparison.
 */
#pragma once

#include <string_view>

// The controlled-vocabulary accessions the reader acts on.
namespace hostkit::cv {

// ApplyHeaderParam matches these when a param stands outside a binary array; an accession it does
// not match is passed over without an error.
inline constexpr std::string_view kMsLevel = "MS:1000511";
inline constexpr std::string_view kMs1Spectrum = "MS:1000579";
inline constexpr std::string_view kScanStartTime = "MS:1000016";
inline constexpr std::string_view kTotalIonCurrent = "MS:1000285";
inline constexpr std::string_view kBasePeakMz = "MS:1000504";
inline constexpr std::string_view kBasePeakIntensity = "MS:1000505";

// Either one sets the chromatogram kind; without them it stays ChromatogramKind::Other.
inline constexpr std::string_view kTicChromatogram = "MS:1000235";
inline constexpr std::string_view kBasePeakChromatogram = "MS:1000628";

inline constexpr std::string_view kMzArray = "MS:1000514";
inline constexpr std::string_view kIntensityArray = "MS:1000515";
inline constexpr std::string_view kTimeArray = "MS:1000595";

inline constexpr std::string_view kFloat32 = "MS:1000521";
inline constexpr std::string_view kFloat64 = "MS:1000523";
inline constexpr std::string_view kInteger32 = "MS:1000519";
inline constexpr std::string_view kInteger64 = "MS:1000522";

// The last three mean a numpress encoding with zlib applied on top, so decoding undoes zlib first.
inline constexpr std::string_view kNoCompression = "MS:1000576";
inline constexpr std::string_view kZlib = "MS:1000574";
inline constexpr std::string_view kNumpressLinear = "MS:1002312";
inline constexpr std::string_view kNumpressPic = "MS:1002313";
inline constexpr std::string_view kNumpressSlof = "MS:1002314";
inline constexpr std::string_view kNumpressLinearZlib = "MS:1002746";
inline constexpr std::string_view kNumpressPicZlib = "MS:1002747";
inline constexpr std::string_view kNumpressSlofZlib = "MS:1002748";

// Units carry the UO prefix of the Unit Ontology; TimeUnitOf also accepts the plain unit names.
inline constexpr std::string_view kSecond = "UO:0000010";
inline constexpr std::string_view kMinute = "UO:0000031";

}  // namespace hostkit::cv
