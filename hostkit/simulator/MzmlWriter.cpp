/*
 * Writes a simulated run as an indexed mzML document in one forward pass. DocumentWriter sends the
 * header, then makes each spectrum from the model, encodes and writes it, and notes its byte
 * offset and a small sample of time, total and base peak. The chromatograms are read back from
 * those samples, so they must come after the spectra, and the index and checksum come last because
 * they depend on what was written before. Markup is assembled in one shared string, scratch_,
 * which has to be written out before another step clears it.
 */
#include "MzmlWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string_view>
#include <vector>

#include "ArrayEncoder.h"
#include "NumberText.h"
#include "OutputFile.h"
#include "SpillFile.h"
#include "StreamingArrayEncoder.h"

namespace hostkit::simulator {

static_assert(std::endian::native == std::endian::little,
              "binary data arrays are little-endian and are copied from memory as they are");

namespace {

constexpr std::string_view kSoftwareId = "msxsim";
constexpr std::string_view kSoftwareVersion = "0.1.0";
constexpr std::string_view kProcessingId = "msxsim_writing";

// The unit texts are ready-made attributes with a leading space, as AppendCvParam pastes them
// straight after the closing quote of the value.
constexpr std::string_view kMzUnit = R"( unitCvRef="MS" unitAccession="MS:1000040" unitName="m/z")";
constexpr std::string_view kCountsUnit =
    R"( unitCvRef="MS" unitAccession="MS:1000131" unitName="number of detector counts")";
constexpr std::string_view kAbsorbanceUnit =
    R"( unitCvRef="UO" unitAccession="UO:0000269" unitName="absorbance unit")";
constexpr std::string_view kMinuteUnit =
    R"( unitCvRef="UO" unitAccession="UO:0000031" unitName="minute")";
constexpr std::string_view kSecondUnit =
    R"( unitCvRef="UO" unitAccession="UO:0000010" unitName="second")";

// The cvParam that names a binary data array, e.g. m/z array with its unit.
struct ArrayKind {
    std::string_view accession;
    std::string_view name;
    std::string_view unit;
};

// One line per sample in the spill file: what the chromatograms need of each spectrum.
struct ChromatogramSample {
    double time = 0.0;  // in the file's time unit
    double totalIonCurrent = 0.0;
    double basePeakIntensity = 0.0;
};

// Names and values go in as they are, without XML escaping, so callers must pass text that holds
// no quote, ampersand or angle bracket. An empty value still writes the value attribute.
void AppendCvParam(std::string& out, std::string_view indent, std::string_view accession,
                   std::string_view name, std::string_view value = {}, std::string_view unit = {}) {
    out += indent;
    out += R"(<cvParam cvRef="MS" accession=")";
    out += accession;
    out += R"(" name=")";
    out += name;
    out += R"(" value=")";
    out += value;
    out += '"';
    out += unit;
    out += "/>\n";
}

void AppendNumberParam(std::string& out, std::string_view indent, std::string_view accession,
                       std::string_view name, double value, std::string_view unit = {}) {
    std::string text;
    AppendNumber(text, value);
    AppendCvParam(out, indent, accession, name, text, unit);
}

// Both the spectrum element and its index entry take their id from here, so the two agree.
// Function style gives, for example, function=2 process=0 scan=5; scan style numbers the whole
// file from 1, so index 0 becomes scan=1.
std::string SpectrumId(const SimulationOptions& options, std::int64_t index,
                       const SpectrumSlot& slot) {
    std::string id;
    if (options.idStyle == IdStyle::Function) {
        id = "function=";
        AppendInteger(id, static_cast<std::uint64_t>(slot.function));
        id += " process=0 scan=";
        AppendInteger(id, static_cast<std::uint64_t>(slot.scan));
    } else {
        id = "scan=";
        AppendInteger(id, static_cast<std::uint64_t>(index + 1));
    }
    return id;
}

// In scan style the function number doubles as the MS level, so function 2 yields MS2 spectra; in
// function style all spectra are MS1.
int MsLevelOf(const SimulationOptions& options, const SpectrumSlot& slot) {
    return options.idStyle == IdStyle::Function ? 1 : slot.function;
}

double TimeInFileUnit(const SimulationOptions& options, double minutes) {
    return options.timeUnit == TimeUnit::Seconds ? minutes * 60.0 : minutes;
}

std::string_view TimeUnitText(const SimulationOptions& options) {
    return options.timeUnit == TimeUnit::Seconds ? kSecondUnit : kMinuteUnit;
}

// Chromatograms go through StreamingArrayEncoder, which is told only a float width and whether to
// use zlib. This keeps the width and reduces each compression setting to zlib or none, so the term
// written in the array's header matches what that encoder was asked to do.
ArrayEncoding StreamableEncoding(const ArrayEncoding& encoding) {
    return {encoding.width, UsesZlib(encoding.compression) ? Compression::Zlib : Compression::None};
}

// Leaves the binary element open for the encoded text, which kArrayClosing ends. The length stands
// before the text, so it must be known by now: spectra encode into a string first, chromatograms
// into a spill file.
void AppendArrayOpening(std::string& out, std::uint64_t encodedLength,
                        const ArrayEncoding& encoding, const ArrayKind& kind) {
    constexpr std::string_view indent = "              ";
    out += "            <binaryDataArray encodedLength=\"";
    AppendInteger(out, encodedLength);
    out += "\">\n";
    const CvTerm width = FloatWidthTerm(encoding);
    AppendCvParam(out, indent, width.accession, width.name);
    const CvTerm compression = CompressionTerm(encoding.compression);
    AppendCvParam(out, indent, compression.accession, compression.name);
    AppendCvParam(out, indent, kind.accession, kind.name, {}, kind.unit);
    out += indent;
    out += "<binary>";
}

constexpr std::string_view kArrayClosing = "</binary>\n            </binaryDataArray>\n";

// Holds the state of one document and serves a single Write, since offsets, samples and noise
// carry on from call to call. Options and model are held by reference and must outlive it.
class DocumentWriter {
  public:
    DocumentWriter(const SimulationOptions& options, const AcquisitionModel& model)
        : options_(options),
          model_(model),
          out_(options.output),
          mzEncoder_(options.mzEncoding),
          intensityEncoder_(options.intensityEncoding) {}

    WrittenFile Write() {
        WriteHeader();
        WriteSpectra();
        if (options_.chromatograms) {
            WriteChromatograms();
        }
        out_.Write("    </run>\n  </mzML>\n");
        WriteIndex();
        WrittenFile result;
        result.spectra = model_.SpectrumCount();
        result.chromatograms = static_cast<int>(chromatogramOffsets_.size());
        // The checksum of an indexed mzML file covers the bytes up to and including the opening
        // fileChecksum tag, which WriteIndex has just written, so it is taken before the digest
        // itself goes out.
        result.sha1 = out_.TakeChecksum();
        out_.Write(result.sha1);
        out_.Write("</fileChecksum>\n</indexedmzML>\n");
        result.bytes = out_.Offset();
        out_.Close();
        return result;
    }

  private:
    void WriteHeader();
    void WriteSpectra();
    void EncodeMzGrid();
    void WriteSpectrum(std::int64_t index);
    void AppendSpectrumParams(const SpectrumSlot& slot, std::size_t basePeak, double tic);
    void AppendScanList(const SpectrumSlot& slot);
    void AppendPrecursor();
    void WriteChromatograms();
    void WriteStreamedChromatogram(std::string_view id, std::string_view typeAccession,
                                   std::string_view typeName, std::int64_t length,
                                   const ArrayKind& valueKind,
                                   const std::function<void(StreamingArrayEncoder&)>& times,
                                   const std::function<void(StreamingArrayEncoder&)>& values);
    void WriteStreamedArray(const ArrayEncoding& encoding, const ArrayKind& kind,
                            const std::function<void(StreamingArrayEncoder&)>& feed);
    void FeedSampleColumn(StreamingArrayEncoder& encoder,
                          double (*column)(const ChromatogramSample&));
    void FeedAnalog(StreamingArrayEncoder& encoder, bool times);
    void WriteIndex();

    // Where the element that `text` opens will start once written: the index points at its '<',
    // not at the indentation before it.
    std::uint64_t OffsetOfElement(std::string_view text) const {
        // Holds only while text starts at the current end of the output, so it is called before
        // text is written: with 1000 bytes out and eight spaces of indentation the result is 1008.
        return out_.Offset() + text.find('<');
    }

    const SimulationOptions& options_;
    const AcquisitionModel& model_;
    OutputFile out_;
    ArrayEncoder mzEncoder_;
    ArrayEncoder intensityEncoder_;
    // Initialised from options_, which is declared earlier and so is already bound. One source
    // serves the whole run.
    NoiseSource noise_{options_.seed};

    std::vector<double> storedMz_;  // the grid as a reader decodes it
    std::string mzText_;
    std::vector<double> intensities_;
    std::string intensityText_;
    std::string scratch_;

    SpillFile samples_;
    std::vector<std::uint64_t> spectrumOffsets_;
    std::vector<std::uint64_t> chromatogramOffsets_;
    // Runs parallel to chromatogramOffsets_: entry i of both describes the same chromatogram.
    std::vector<std::string> chromatogramIds_;
};

void DocumentWriter::WriteHeader() {
    std::string& h = scratch_;
    h.clear();
    h += R"(<?xml version="1.0" encoding="utf-8"?>
<indexedmzML xmlns="http://psi.hupo.org/ms/mzml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd">
  <mzML xmlns="http://psi.hupo.org/ms/mzml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd" id="simulated" version="1.1.0">
    <cvList count="2">
      <cv id="MS" fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" version="4.1.33" URI="http://purl.obolibrary.org/obo/ms.obo"/>
      <cv id="UO" fullName="Unit Ontology" version="09:04:2014" URI="http://purl.obolibrary.org/obo/uo.obo"/>
    </cvList>
    <fileDescription>
      <fileContent>
)";
    // Has to agree with MsLevelOf: levels above 1 arise only in scan style with more than one
    // function, and the file summary names MSn spectra just then.
    const bool hasMsn = options_.idStyle == IdStyle::Scan && options_.functions > 1;
    AppendCvParam(h, "        ", "MS:1000579", "MS1 spectrum");
    if (hasMsn) {
        AppendCvParam(h, "        ", "MS:1000580", "MSn spectrum");
    }
    if (options_.chromatograms) {
        AppendCvParam(h, "        ", "MS:1000235", "total ion current chromatogram");
        AppendCvParam(h, "        ", "MS:1000628", "basepeak chromatogram");
        AppendCvParam(h, "        ", "MS:1000812", "absorption chromatogram");
    }
    h += "      </fileContent>\n    </fileDescription>\n";
    h += "    <softwareList count=\"1\">\n      <software id=\"";
    h += kSoftwareId;
    h += "\" version=\"";
    h += kSoftwareVersion;
    h += "\">\n";
    AppendCvParam(h, "        ", "MS:1000799", "custom unreleased software tool", kSoftwareId);
    h += R"(      </software>
    </softwareList>
    <instrumentConfigurationList count="1">
      <instrumentConfiguration id="IC1">
)";
    AppendCvParam(h, "        ", "MS:1000031", "instrument model");
    h += "        <componentList count=\"3\">\n          <source order=\"1\">\n";
    AppendCvParam(h, "            ", "MS:1000073", "electrospray ionization");
    h += "          </source>\n          <analyzer order=\"2\">\n";
    AppendCvParam(h, "            ", "MS:1000081", "quadrupole");
    h += "          </analyzer>\n          <detector order=\"3\">\n";
    AppendCvParam(h, "            ", "MS:1000253", "electron multiplier");
    h += "          </detector>\n        </componentList>\n";
    h += "        <softwareRef ref=\"";
    h += kSoftwareId;
    h += "\"/>\n      </instrumentConfiguration>\n    </instrumentConfigurationList>\n";
    h += "    <dataProcessingList count=\"1\">\n      <dataProcessing id=\"";
    // The spectrum and chromatogram lists name this id as their default processing, so all three
    // places share kProcessingId.
    h += kProcessingId;
    h += "\">\n        <processingMethod order=\"0\" softwareRef=\"";
    h += kSoftwareId;
    h += "\">\n";
    AppendCvParam(h, "          ", "MS:1000544", "Conversion to mzML");
    h += "        </processingMethod>\n      </dataProcessing>\n    </dataProcessingList>\n";
    h += "    <run id=\"simulated_run\" defaultInstrumentConfigurationRef=\"IC1\" "
         "startTimeStamp=\"2024-01-01T00:00:00Z\">\n";
    out_.Write(h);
}

// Encode is handed storedMz_ itself, a copy of the model's grid, which afterwards stands for what
// a reader decodes. Later m/z figures come from this copy so that they match the array in the
// file. The text is made once, as all spectra share the grid.
void DocumentWriter::EncodeMzGrid() {
    storedMz_ = model_.MzGrid();
    mzEncoder_.Encode(storedMz_, mzText_);
}

void DocumentWriter::WriteSpectra() {
    EncodeMzGrid();
    intensities_.resize(storedMz_.size());
    spectrumOffsets_.reserve(static_cast<std::size_t>(model_.SpectrumCount()));
    scratch_.clear();
    scratch_ += "      <spectrumList count=\"";
    AppendInteger(scratch_, static_cast<std::uint64_t>(model_.SpectrumCount()));
    scratch_ += "\" defaultDataProcessingRef=\"";
    scratch_ += kProcessingId;
    scratch_ += "\">\n";
    out_.Write(scratch_);
    for (std::int64_t index = 0; index < model_.SpectrumCount(); ++index) {
        WriteSpectrum(index);
    }
    out_.Write("      </spectrumList>\n");
}

void DocumentWriter::WriteSpectrum(std::int64_t index) {
    const SpectrumSlot slot = model_.Slot(index);
    // noise_ moves on with each spectrum, so spectra must be made in index order for a seed to
    // give the same file again.
    model_.FillIntensities(slot, noise_, intensities_);
    intensityText_.clear();
    intensityEncoder_.Encode(intensities_, intensityText_);

    // Total and base peak are taken from intensities_ after Encode has had it, the same order as
    // for the m/z grid; keep it so that they describe the stored values.
    double tic = 0.0;
    for (const double value : intensities_) {
        tic += value;
    }
    // The first of equal maxima wins. The grid must have at least one point, or there is no base
    // peak to read.
    const auto basePeak = static_cast<std::size_t>(
        std::max_element(intensities_.begin(), intensities_.end()) - intensities_.begin());
    const ChromatogramSample sample{TimeInFileUnit(options_, slot.minutes), tic,
                                    intensities_[basePeak]};
    samples_.Write(&sample, sizeof sample);

    // AppendSpectrumParams, AppendScanList and AppendPrecursor add to this same string, so it must
    // not be cleared or written until the element is complete.
    std::string& s = scratch_;
    s.clear();
    s += "        <spectrum index=\"";
    AppendInteger(s, static_cast<std::uint64_t>(index));
    s += "\" id=\"";
    s += SpectrumId(options_, index, slot);
    s += "\" defaultArrayLength=\"";
    AppendInteger(s, storedMz_.size());
    s += "\">\n";
    AppendSpectrumParams(slot, basePeak, tic);
    AppendScanList(slot);
    if (MsLevelOf(options_, slot) > 1) {
        AppendPrecursor();
    }
    s += "          <binaryDataArrayList count=\"2\">\n";
    AppendArrayOpening(s, mzText_.size(), mzEncoder_.Encoding(),
                       {"MS:1000514", "m/z array", kMzUnit});
    s += mzText_;
    s += kArrayClosing;
    AppendArrayOpening(s, intensityText_.size(), intensityEncoder_.Encoding(),
                       {"MS:1000515", "intensity array", kCountsUnit});
    s += intensityText_;
    s += kArrayClosing;
    s += "          </binaryDataArrayList>\n        </spectrum>\n";
    spectrumOffsets_.push_back(OffsetOfElement(s));
    out_.Write(s);
}

void DocumentWriter::AppendSpectrumParams(const SpectrumSlot& slot, std::size_t basePeak,
                                          double tic) {
    constexpr std::string_view indent = "          ";
    std::string& s = scratch_;
    const int msLevel = MsLevelOf(options_, slot);
    if (msLevel == 1) {
        AppendCvParam(s, indent, "MS:1000579", "MS1 spectrum");
    } else {
        AppendCvParam(s, indent, "MS:1000580", "MSn spectrum");
    }
    AppendNumberParam(s, indent, "MS:1000511", "ms level", msLevel);
    AppendCvParam(s, indent, "MS:1000130", "positive scan");
    AppendCvParam(s, indent, "MS:1000128", "profile spectrum");
    AppendNumberParam(s, indent, "MS:1000528", "lowest observed m/z", storedMz_.front(), kMzUnit);
    AppendNumberParam(s, indent, "MS:1000527", "highest observed m/z", storedMz_.back(), kMzUnit);
    if (options_.scanStatistics) {
        AppendNumberParam(s, indent, "MS:1000504", "base peak m/z", storedMz_[basePeak], kMzUnit);
        AppendNumberParam(s, indent, "MS:1000505", "base peak intensity", intensities_[basePeak],
                          kCountsUnit);
        AppendNumberParam(s, indent, "MS:1000285", "total ion current", tic);
    }
}

void DocumentWriter::AppendScanList(const SpectrumSlot& slot) {
    std::string& s = scratch_;
    s += "          <scanList count=\"1\">\n";
    AppendCvParam(s, "            ", "MS:1000795", "no combination");
    s += "            <scan>\n";
    AppendNumberParam(s, "              ", "MS:1000016", "scan start time",
                      TimeInFileUnit(options_, slot.minutes), TimeUnitText(options_));
    s += "              <scanWindowList count=\"1\">\n                <scanWindow>\n";
    // The window is the requested m/z range, whereas the lowest and highest observed m/z come from
    // the ends of the stored grid.
    AppendNumberParam(s, "                  ", "MS:1000501", "scan window lower limit",
                      options_.mzLow, kMzUnit);
    AppendNumberParam(s, "                  ", "MS:1000500", "scan window upper limit",
                      options_.mzHigh, kMzUnit);
    s += "                </scanWindow>\n              </scanWindowList>\n";
    s += "            </scan>\n          </scanList>\n";
}

void DocumentWriter::AppendPrecursor() {
    // With no peaks to pick from, the middle of the m/z range is used, so 50 to 450 gives 250;
    // otherwise each MSn spectrum names the first peak.
    const double precursorMz =
        options_.peaks.empty() ? (options_.mzLow + options_.mzHigh) / 2 : options_.peaks.front().mz;
    std::string& s = scratch_;
    s += "          <precursorList count=\"1\">\n            <precursor>\n";
    s += "              <selectedIonList count=\"1\">\n                <selectedIon>\n";
    AppendNumberParam(s, "                  ", "MS:1000744", "selected ion m/z", precursorMz,
                      kMzUnit);
    s += "                </selectedIon>\n              </selectedIonList>\n";
    s += "              <activation>\n";
    AppendCvParam(s, "                ", "MS:1000133", "collision-induced dissociation");
    s += "              </activation>\n            </precursor>\n          </precursorList>\n";
}

// Reads the spilled samples from the start and passes on one column, holding at most 4096 samples
// at a time, so its memory does not grow with the run. TIC and BPC each need it for times and for
// values, four passes in all, hence the Rewind.
void DocumentWriter::FeedSampleColumn(StreamingArrayEncoder& encoder,
                                      double (*column)(const ChromatogramSample&)) {
    constexpr std::size_t kChunk = 4096;
    std::vector<ChromatogramSample> chunk(kChunk);
    std::vector<double> values;
    values.reserve(kChunk);
    samples_.Rewind();
    for (;;) {
        // The byte count from Read is divided into whole samples; three doubles make 24 bytes, so
        // a full chunk is 98304 bytes.
        const std::size_t n = samples_.Read(chunk.data(), kChunk * sizeof(ChromatogramSample)) /
                              sizeof(ChromatogramSample);
        if (n == 0) {
            return;
        }
        values.clear();
        for (std::size_t i = 0; i < n; ++i) {
            values.push_back(column(chunk[i]));
        }
        encoder.Add(values);
    }
}

// Gives either the times or the values of the UV trace. Both passes compute the same minutes, so
// the two arrays line up point by point.
void DocumentWriter::FeedAnalog(StreamingArrayEncoder& encoder, bool times) {
    const std::int64_t n = options_.analogPoints;
    // Dividing by n - 1 puts a point on both ends: 5 points over 0 to 10 minutes lie 2.5 apart.
    // This takes at least 2 points.
    const double step =
        (options_.rtEndMinutes - options_.rtStartMinutes) / static_cast<double>(n - 1);
    std::array<double, 1> value{};
    for (std::int64_t i = 0; i < n; ++i) {
        const double minutes = options_.rtStartMinutes + step * static_cast<double>(i);
        value[0] = times ? TimeInFileUnit(options_, minutes) : model_.AnalogValue(minutes);
        encoder.Add(value);
    }
}

// Requires WriteSpectra to have filled samples_. The count of 3 is fixed text and must match the
// number of calls below.
void DocumentWriter::WriteChromatograms() {
    out_.Write("      <chromatogramList count=\"3\" defaultDataProcessingRef=\"" +
               std::string(kProcessingId) + "\">\n");
    const std::int64_t spectra = model_.SpectrumCount();
    // Shared by TIC and BPC, which both have one point per spectrum at the spectrum's own time.
    const auto spectrumTimes = [this](StreamingArrayEncoder& e) {
        FeedSampleColumn(e, [](const ChromatogramSample& s) { return s.time; });
    };
    WriteStreamedChromatogram(
        "TIC", "MS:1000235", "total ion current chromatogram", spectra,
        {"MS:1000515", "intensity array", kCountsUnit}, spectrumTimes,
        [this](StreamingArrayEncoder& e) {
            FeedSampleColumn(e, [](const ChromatogramSample& s) { return s.totalIonCurrent; });
        });
    WriteStreamedChromatogram(
        "BPC", "MS:1000628", "basepeak chromatogram", spectra,
        {"MS:1000515", "intensity array", kCountsUnit}, spectrumTimes,
        [this](StreamingArrayEncoder& e) {
            FeedSampleColumn(e, [](const ChromatogramSample& s) { return s.basePeakIntensity; });
        });
    WriteStreamedChromatogram(
        "UV", "MS:1000812", "absorption chromatogram", options_.analogPoints,
        {"MS:1000515", "intensity array", kAbsorbanceUnit},
        [this](StreamingArrayEncoder& e) { FeedAnalog(e, true); },
        [this](StreamingArrayEncoder& e) { FeedAnalog(e, false); });
    out_.Write("      </chromatogramList>\n");
}

// The two callbacks must each feed exactly length numbers, since defaultArrayLength is written
// before either runs.
void DocumentWriter::WriteStreamedChromatogram(
    std::string_view id, std::string_view typeAccession, std::string_view typeName,
    std::int64_t length, const ArrayKind& valueKind,
    const std::function<void(StreamingArrayEncoder&)>& times,
    const std::function<void(StreamingArrayEncoder&)>& values) {
    std::string& s = scratch_;
    s.clear();
    s += "        <chromatogram index=\"";
    // The number of offsets recorded so far is this chromatogram's index from 0, so it is read
    // before the push below.
    AppendInteger(s, chromatogramOffsets_.size());
    s += "\" id=\"";
    s += id;
    s += "\" defaultArrayLength=\"";
    AppendInteger(s, static_cast<std::uint64_t>(length));
    s += "\">\n";
    AppendCvParam(s, "          ", typeAccession, typeName);
    s += "          <binaryDataArrayList count=\"2\">\n";
    chromatogramOffsets_.push_back(OffsetOfElement(s));
    chromatogramIds_.emplace_back(id);
    // Has to go out now, as WriteStreamedArray clears and refills the same scratch_.
    out_.Write(s);
    WriteStreamedArray(StreamableEncoding(options_.mzEncoding),
                       {"MS:1000595", "time array", TimeUnitText(options_)}, times);
    WriteStreamedArray(StreamableEncoding(options_.intensityEncoding), valueKind, values);
    out_.Write("          </binaryDataArrayList>\n        </chromatogram>\n");
}

// The length attribute precedes the text, so the encoded text first goes to a spill file and is
// appended after the opening. The encoding must come from StreamableEncoding: the encoder sees
// only width and zlib, while the header names the compression as given.
void DocumentWriter::WriteStreamedArray(const ArrayEncoding& encoding, const ArrayKind& kind,
                                        const std::function<void(StreamingArrayEncoder&)>& feed) {
    SpillFile text;
    StreamingArrayEncoder encoder(encoding.width, UsesZlib(encoding.compression), text);
    feed(encoder);
    // Must run before EncodedLength, because zlib and base64 hold back a tail until the input
    // ends.
    encoder.Finish();
    std::string& s = scratch_;
    s.clear();
    AppendArrayOpening(s, encoder.EncodedLength(), encoding, kind);
    out_.Write(s);
    out_.Append(text);
    out_.Write(kArrayClosing);
}

void DocumentWriter::WriteIndex() {
    std::string& s = scratch_;
    s.clear();
    s += "  <indexList count=\"";
    // Taken while s still holds the start of indexList and none of it is written. The loop below
    // may flush s, after which the position could no longer be found this way.
    const std::uint64_t indexOffset = OffsetOfElement(s);
    s += chromatogramOffsets_.empty() ? "1" : "2";
    s += "\">\n    <index name=\"spectrum\">\n";
    for (std::size_t i = 0; i < spectrumOffsets_.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        s += "      <offset idRef=\"";
        s += SpectrumId(options_, index, model_.Slot(index));
        s += "\">";
        AppendInteger(s, spectrumOffsets_[i]);
        s += "</offset>\n";
        // There is an entry for each spectrum, so the string goes out whenever it passes 64 KiB
        // and does not grow with the run.
        if (s.size() > (std::size_t{1} << 16)) {
            out_.Write(s);
            s.clear();
        }
    }
    s += "    </index>\n";
    if (!chromatogramOffsets_.empty()) {
        s += "    <index name=\"chromatogram\">\n";
        for (std::size_t i = 0; i < chromatogramOffsets_.size(); ++i) {
            s += "      <offset idRef=\"";
            s += chromatogramIds_[i];
            s += "\">";
            AppendInteger(s, chromatogramOffsets_[i]);
            s += "</offset>\n";
        }
        s += "    </index>\n";
    }
    s += "  </indexList>\n  <indexListOffset>";
    AppendInteger(s, indexOffset);
    s += "</indexListOffset>\n  <fileChecksum>";
    // Ends with the fileChecksum tag still open: Write takes the checksum at this point, then adds
    // the digest and the closing tags.
    out_.Write(s);
}

}  // namespace

WrittenFile WriteMzml(const SimulationOptions& options, const AcquisitionModel& model) {
    return DocumentWriter(options, model).Write();
}

}  // namespace hostkit::simulator
