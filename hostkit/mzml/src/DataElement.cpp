/*
 * Turns the XML text of one spectrum or chromatogram element into a header and a list of array
 * descriptions, leaving the base64 undecoded. ParseDataElement clears the outputs and runs a
 * DataElementParser once; the parser pulls tokens from the scanner, tracks the open elements on a
 * stack and sends each cvParam either to the header or to the array being read. Input that ends
 * too early is reported through `complete`, while malformed content throws. StartTimeFault and
 * StartTimeMinutes then judge the start time the header holds.
 */
#include "DataElement.h"

#include "CvTerms.h"
#include "XmlScanner.h"
#include "XmlText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// A missing attribute and an empty one look alike to the caller, and the value is passed on raw,
// without DecodeXmlText.
std::string_view AttributeOrEmpty(const XmlScanner& scanner, std::string_view name) {
    const XmlAttribute* attribute = scanner.FindAttribute(name);
    return attribute == nullptr ? std::string_view{} : attribute->rawValue;
}

// Either the accession or the name is enough to recognise a unit, and seconds are tested first.
// Unknown means that no unit was given at all, Other that one was given but is neither seconds nor
// minutes; StartTimeFault words the two differently.
TimeUnit TimeUnitOf(std::string_view unitAccession, std::string_view unitName) {
    if (unitAccession == cv::kSecond || unitName == "second") {
        return TimeUnit::Seconds;
    }
    if (unitAccession == cv::kMinute || unitName == "minute") {
        return TimeUnit::Minutes;
    }
    return unitAccession.empty() && unitName.empty() ? TimeUnit::Unknown : TimeUnit::Other;
}

// The first number wins, because the field starts as NaN. Once it holds a number, later values are
// not even parsed; a first value that is itself NaN leaves the field open for the next one.
void KeepFirst(double& field, std::string_view value, std::string_view what,
               std::string_view context) {
    if (std::isnan(field)) {
        field = ParseXmlDouble(value, what, context);
    }
}

void ApplyHeaderParam(DataElementHeader& header, std::string_view accession, std::string_view value,
                      std::string_view unitAccession, std::string_view unitName,
                      std::string_view context) {
    // Zero means no level yet. Since only 1 to 100 is accepted, a stored level cannot be zero, so
    // the first one stays and later ones are skipped unparsed.
    if (accession == cv::kMsLevel) {
        if (header.msLevel == 0) {
            const std::int64_t level = ParseXmlInteger(value, "ms level", context);
            if (level < 1 || level > 100) {
                throw ReadError(std::string(context) + ": ms level out of range");
            }
            header.msLevel = static_cast<int>(level);
        }
    } else if (accession == cv::kMs1Spectrum) {
        header.ms1SpectrumTerm = true;
    } else if (accession == cv::kScanStartTime) {
        // The flag decides here, not NaN as in KeepFirst: a time written as NaN must count as
        // given, so that StartTimeFault can call it damaged and not missing.
        if (!header.hasStartTime) {
            header.hasStartTime = true;
            header.startTime = ParseXmlDouble(value, "scan start time", context);
            header.startTimeUnit = TimeUnitOf(unitAccession, unitName);
        }
    } else if (accession == cv::kTotalIonCurrent) {
        KeepFirst(header.totalIonCurrent, value, "total ion current", context);
    } else if (accession == cv::kBasePeakMz) {
        KeepFirst(header.basePeakMz, value, "base peak m/z", context);
    } else if (accession == cv::kBasePeakIntensity) {
        KeepFirst(header.basePeakIntensity, value, "base peak intensity", context);
    } else if (accession == cv::kTicChromatogram) {
        // Unlike the numbers above, the kind is overwritten by a later term. Accessions that match
        // no branch are ignored.
        header.chromatogramKind = ChromatogramKind::TotalIonCurrent;
    } else if (accession == cv::kBasePeakChromatogram) {
        header.chromatogramKind = ChromatogramKind::BasePeak;
    }
}

// Good for one Run: the stack and the array state are not reset. It keeps views and references to
// the caller's input, groups, header and array list, so these must outlive it.
class DataElementParser {
  public:
    DataElementParser(std::string_view input, std::string_view elementName,
                      const ParamGroups& groups, ParseExtent extent, DataElementHeader& header,
                      std::vector<BinaryArrayDescription>* arrays, std::string_view context)
        : scanner_(input, context),
          elementName_(elementName),
          groups_(groups),
          extent_(extent),
          header_(header),
          arrays_(arrays),
          context_(context) {}

    DataElementParse Run() {
        // The input starts inside the element, past its start tag. Pushing the name as if that tag
        // had been read lets the element's own end tag match and empty the stack, as in the other
        // extents.
        if (extent_ == ParseExtent::ArraysOnly) {
            stack_.push_back(elementName_);
            return ParseContent();
        }
        XmlToken token = scanner_.Next();
        if (token.kind == XmlTokenKind::Incomplete) {
            return {};
        }
        if ((token.kind != XmlTokenKind::StartTag && token.kind != XmlTokenKind::EmptyTag) ||
            token.name != elementName_) {
            scanner_.Fail("expected <" + std::string(elementName_) + ">");
        }
        ReadStartTag();
        // An element such as <spectrum .../> has no content and no end tag to wait for, so it is
        // complete here.
        if (token.kind == XmlTokenKind::EmptyTag) {
            return {true, false, scanner_.Position()};
        }
        stack_.push_back(token.name);
        return ParseContent();
    }

  private:
    // Runs until the end tag of the element itself pops the last name. Running out of input on the
    // way returns the default result, with `complete` false, and leaves it to the caller whether
    // that is an error.
    DataElementParse ParseContent() {
        while (!stack_.empty()) {
            const XmlToken token = scanner_.Next();
            switch (token.kind) {
                case XmlTokenKind::Incomplete:
                case XmlTokenKind::EndOfInput:
                    return {};
                case XmlTokenKind::Text:
                    OnText(token.text);
                    break;
                case XmlTokenKind::StartTag:
                case XmlTokenKind::EmptyTag:
                    // The list's tag is neither pushed nor handled: the returned offset points at
                    // the tag itself, so a later ArraysOnly parse can begin with it.
                    if (extent_ == ParseExtent::HeaderOnly && token.name == "binaryDataArrayList") {
                        return {true, true, token.offset};
                    }
                    OnStartTag(token);
                    break;
                case XmlTokenKind::EndTag:
                    OnEndTag(token.name);
                    break;
            }
        }
        return {true, false, scanner_.Position()};
    }

    // Must run while the scanner still stands on the element's start tag, because the attributes
    // are looked up in the scanner's current tag.
    void ReadStartTag() {
        header_.id = DecodeXmlText(scanner_.RequireAttribute("id"), context_);
        header_.defaultArrayLength = ParseXmlInteger(
            scanner_.RequireAttribute("defaultArrayLength"), "defaultArrayLength", context_);
        // The count reaches the program as a signed 32-bit number.
        if (header_.defaultArrayLength < 0 ||
            header_.defaultArrayLength > std::numeric_limits<std::int32_t>::max()) {
            // The bound is inclusive: 2147483647 passes, 2147483648 and -1 end here. The id was
            // read first so that the message can name the element.
            throw ReadError(std::string(context_) + ": <" + std::string(elementName_) + "> '" +
                            header_.id + "': defaultArrayLength " +
                            std::to_string(header_.defaultArrayLength) + " outside 0.." +
                            std::to_string(std::numeric_limits<std::int32_t>::max()));
        }
    }

    void OnStartTag(const XmlToken& token) {
        if (token.name == "cvParam") {
            ApplyParam(scanner_.RequireAttribute("accession"), AttributeOrEmpty(scanner_, "value"),
                       AttributeOrEmpty(scanner_, "unitAccession"),
                       AttributeOrEmpty(scanner_, "unitName"));
        } else if (token.name == "referenceableParamGroupRef") {
            // The reference is decoded, unlike the cvParam attributes, because it is used as a
            // lookup key.
            ApplyGroup(DecodeXmlText(scanner_.RequireAttribute("ref"), context_));
        } else if (token.name == "binaryDataArray") {
            // A fresh description keeps the terms of the previous array from leaking into this
            // one. From here until the end tag, cvParams describe the array.
            array_ = BinaryArrayDescription{};
            inArray_ = true;
            // Left unset when the attribute is absent, so that the decoder falls back on the
            // element's defaultArrayLength.
            if (const XmlAttribute* length = scanner_.FindAttribute("arrayLength")) {
                array_.arrayLength = ParseXmlInteger(length->rawValue, "arrayLength", context_);
            }
        } else if (token.name == "binary") {
            // An empty <binary/> brings no end tag that would clear the flag, so it must not set
            // it. It still counts as seen, which makes an array without data acceptable.
            inBinary_ = token.kind == XmlTokenKind::StartTag;
            sawBinary_ = true;
        }
        // An empty tag is never closed by an end tag, so pushing it would break the nesting check.
        if (token.kind == XmlTokenKind::StartTag) {
            stack_.push_back(token.name);
        }
    }

    void OnEndTag(std::string_view name) {
        // back() is valid because ParseContent only gets here while the stack is not empty.
        if (stack_.back() != name) {
            scanner_.Fail("</" + std::string(name) + "> closes <" + std::string(stack_.back()) +
                          ">");
        }
        stack_.pop_back();
        if (name == "binary") {
            inBinary_ = false;
        } else if (name == "binaryDataArray") {
            if (!sawBinary_) {
                scanner_.Fail("binaryDataArray without <binary>");
            }
            // The array is stored at its end tag, when its terms and its base64 text have both
            // been read. A null list means the caller does not want the arrays.
            if (arrays_ != nullptr) {
                arrays_->push_back(array_);
            }
            // Later cvParams belong to the header again, and the next array has to bring its own
            // <binary>.
            inArray_ = false;
            sawBinary_ = false;
        }
    }

    // Inside <binary> the text is kept as a view into the input, not copied. Elsewhere, text other
    // than white space is an error only directly under the element, where the stack holds one
    // name; deeper down it is ignored.
    void OnText(std::string_view text) {
        if (inBinary_) {
            array_.base64 = text;
        } else if (text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                   stack_.size() == 1) {
            scanner_.Fail("text inside <" + std::string(elementName_) + ">");
        }
    }

    // A cvParam at any depth outside a binaryDataArray reaches the header, so terms in nested
    // elements count as the element's own.
    void ApplyParam(std::string_view accession, std::string_view value,
                    std::string_view unitAccession, std::string_view unitName) {
        if (inArray_) {
            ApplyArrayParam(array_, accession, unitAccession, unitName);
        } else {
            ApplyHeaderParam(header_, accession, value, unitAccession, unitName, context_);
        }
    }

    // The group's params take effect at the place of the reference, as if written there. That
    // matters for the header fields where the first value wins.
    void ApplyGroup(const std::string& id) {
        const auto group = groups_.find(id);
        if (group == groups_.end()) {
            throw ReadError(std::string(context_) + ": unknown referenceableParamGroup '" + id +
                            "'");
        }
        for (const CvParam& param : group->second) {
            ApplyParam(param.accession, param.value, param.unitAccession, param.unitName);
        }
    }

    XmlScanner scanner_;
    std::string_view elementName_;
    const ParamGroups& groups_;
    ParseExtent extent_;
    DataElementHeader& header_;
    std::vector<BinaryArrayDescription>* arrays_;
    std::string_view context_;
    // Names of the open elements, the outermost first, as views into the input.
    std::vector<std::string_view> stack_;
    BinaryArrayDescription array_;
    bool inArray_ = false;
    bool inBinary_ = false;
    bool sawBinary_ = false;
};

// Expects NaN or an infinity: a finite positive number would come out as "Infinity", so the caller
// tests isfinite first.
std::string NonFiniteText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value > 0 ? "Infinity" : "-Infinity";
}

}  // namespace

// Reports the first fault in the order missing, damaged, unit. It must return an empty text for
// exactly those headers for which StartTimeMinutes returns a number, so change the two together.
std::string StartTimeFault(const DataElementHeader& header) {
    const std::string spectrum = "spectrum '" + header.id + "'";
    if (!header.hasStartTime) {
        return spectrum + " has no scan start time";
    }
    if (!std::isfinite(header.startTime)) {
        return spectrum + ": scan start time " + NonFiniteText(header.startTime) +
               " is a damaged value";
    }
    switch (header.startTimeUnit) {
        case TimeUnit::Seconds:
        case TimeUnit::Minutes:
            return {};
        case TimeUnit::Unknown:
            return spectrum + ": scan start time without a unit";
        case TimeUnit::Other:
            break;
    }
    return spectrum + ": scan start time in an unsupported unit";
}

double StartTimeMinutes(const DataElementHeader& header) {
    if (!header.hasStartTime || !std::isfinite(header.startTime)) {
        return kAbsent;
    }
    switch (header.startTimeUnit) {
        case TimeUnit::Seconds:
            // A start time of 90 seconds becomes 1.5 minutes.
            return header.startTime / 60.0;
        case TimeUnit::Minutes:
            return header.startTime;
        case TimeUnit::Unknown:
        case TimeUnit::Other:
            break;
    }
    return kAbsent;
}

DataElementParse ParseDataElement(std::string_view input, std::string_view elementName,
                                  const ParamGroups& groups, ParseExtent extent,
                                  DataElementHeader& header,
                                  std::vector<BinaryArrayDescription>* arrays,
                                  std::string_view context) {
    // An ArraysOnly caller has already filled in the header, so it is not reset. The list is
    // emptied in every extent, which lets one vector serve many elements.
    if (extent != ParseExtent::ArraysOnly) {
        header = DataElementHeader{};
    }
    if (arrays != nullptr) {
        arrays->clear();
    }
    return DataElementParser(input, elementName, groups, extent, header, arrays, context).Run();
}

}  // namespace hostkit
