/*
 * Reads what precedes the first spectrum or chromatogram list of an mzML file, from a window at
 * the file's start. HeadParser walks the tags with a stack of open elements and collects the run's
 * attributes, the parameter groups and the instrument model, until a list or the end of the run
 * gives listStart. If the window ends too early, ReadHeadSection doubles it and parses again from
 * the first byte.
 */
#include "HeadSection.h"

#include <limits>
#include <string>
#include <vector>

#include "XmlScanner.h"
#include "XmlText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

constexpr std::size_t kFirstWindow = 1U << 16;
// Twelve doublings lead from the first window of 64 KiB to this limit of 256 MiB.
constexpr std::size_t kLargestHead = 1U << 28;

std::string AttributeText(const XmlScanner& scanner, std::string_view name,
                          std::string_view context) {
    const XmlAttribute* attribute = scanner.FindAttribute(name);
    return attribute == nullptr ? std::string{} : DecodeXmlText(attribute->rawValue, context);
}

std::string ParamText(const CvParam& param) {
    return param.value.empty() ? param.name : param.value;
}

class HeadParser {
  public:
    HeadParser(std::string_view window, std::string_view context)
        : scanner_(window, context), context_(context) {}

    // False when the window ends before the head does.
    bool Run(HeadSection& head) {
        for (;;) {
            const XmlToken token = scanner_.Next();
            switch (token.kind) {
                // Either way more bytes are needed; whether the file has them is for
                // ReadHeadSection to judge.
                case XmlTokenKind::Incomplete:
                case XmlTokenKind::EndOfInput:
                    return false;
                case XmlTokenKind::Text:
                    if (stack_.empty() &&
                        token.text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                        scanner_.Fail("text before the root element");
                    }
                    break;
                case XmlTokenKind::StartTag:
                case XmlTokenKind::EmptyTag:
                    // With nothing open the tag is a root, so a file of another format fails at
                    // its first tag, before anything is collected.
                    if (stack_.empty()) {
                        CheckRoot(token, head);
                    }
                    // An empty list tag ends the head just as a start tag does. When the
                    // chromatogram list comes first, the spectrum count stays -1.
                    if (token.name == "spectrumList" || token.name == "chromatogramList") {
                        head.listStart = token.offset;
                        if (token.name == "spectrumList") {
                            ReadListCount(head);
                        }
                        return true;
                    }
                    // Runs before the push, while the top of the stack is still the parent of this
                    // tag. An empty tag is not pushed, as no end tag would take it off again.
                    OnStartTag(token, head);
                    if (token.kind == XmlTokenKind::StartTag) {
                        stack_.push_back(token.name);
                    }
                    break;
                case XmlTokenKind::EndTag:
                    if (stack_.empty() || stack_.back() != token.name) {
                        scanner_.Fail("unmatched </" + std::string(token.name) + ">");
                    }
                    // A run that closes without either list still completes the head.
                    if (token.name == "run") {
                        head.listStart = token.offset;
                        return true;
                    }
                    stack_.pop_back();
                    if (token.name == "referenceableParamGroup") {
                        group_ = nullptr;
                    }
                    break;
            }
        }
    }

  private:
    void ReadListCount(HeadSection& head) {
        // A missing attribute leaves the count at -1. Negative counts are refused below, so -1
        // keeps that one meaning.
        if (const XmlAttribute* count = scanner_.FindAttribute("count")) {
            head.spectrumListCount =
                ParseXmlInteger(count->rawValue, "spectrumList count", context_);
            // Scans are counted in signed 32 bits on their way to the program.
            if (head.spectrumListCount < 0 ||
                head.spectrumListCount > std::numeric_limits<std::int32_t>::max()) {
                throw ReadError(std::string(context_) + ": <spectrumList> count " +
                                std::to_string(head.spectrumListCount) + " outside 0.." +
                                std::to_string(std::numeric_limits<std::int32_t>::max()));
            }
        }
    }

    void CheckRoot(const XmlToken& token, HeadSection& head) {
        if (token.name == "indexedmzML") {
            head.indexed = true;
        } else if (token.name != "mzML") {
            throw ReadError(std::string(context_) + ": not an mzML file (root element <" +
                            std::string(token.name) + ">)");
        }
    }

    void OnStartTag(const XmlToken& token, HeadSection& head) {
        const std::string_view parent = stack_.empty() ? std::string_view{} : stack_.back();
        if (token.name == "run") {
            head.run.runId = AttributeText(scanner_, "id", context_);
            head.run.startTimeStamp = AttributeText(scanner_, "startTimeStamp", context_);
        } else if (token.name == "referenceableParamGroup") {
            // The entry is created even if no parameter follows. A second group with the same id
            // adds to the first one's parameters.
            group_ = &head.groups[AttributeText(scanner_, "id", context_)];
        } else if (token.name == "instrumentConfiguration") {
            ++configurations_;
        } else if (token.name == "cvParam") {
            CvParam param{AttributeText(scanner_, "accession", context_),
                          AttributeText(scanner_, "name", context_),
                          AttributeText(scanner_, "value", context_),
                          AttributeText(scanner_, "unitAccession", context_),
                          AttributeText(scanner_, "unitName", context_)};
            // Takes direct children only: a cvParam deeper inside the configuration has another
            // parent and is passed over.
            if (parent == "instrumentConfiguration") {
                TakeModel(ParamText(param), head);
            }
            if (group_ != nullptr && parent == "referenceableParamGroup") {
                group_->push_back(std::move(param));
            }
        } else if (token.name == "referenceableParamGroupRef" &&
                   parent == "instrumentConfiguration") {
            // The group must have been defined earlier in the file. A reference to an unknown or
            // empty group is skipped, which leaves the model to the next parameter.
            const auto group = head.groups.find(AttributeText(scanner_, "ref", context_));
            if (group != head.groups.end() && !group->second.empty()) {
                TakeModel(ParamText(group->second.front()), head);
            }
        }
    }

    // The first parameter of the first configuration names the instrument model by convention.
    void TakeModel(std::string text, HeadSection& head) {
        // The flag, not the text, tells that the model was taken, so an empty first text is not
        // replaced by a later one. A group reference followed by a cvParam gives the model from
        // the group.
        if (configurations_ == 1 && !modelTaken_) {
            head.run.instrumentModel = std::move(text);
            modelTaken_ = true;
        }
    }

    XmlScanner scanner_;
    std::string_view context_;
    // Names are kept as views, not copies, so the text behind them must stay in place during Run;
    // ReadHeadSection resizes the window only between parsers.
    std::vector<std::string_view> stack_;
    std::vector<CvParam>* group_ = nullptr;
    int configurations_ = 0;
    bool modelTaken_ = false;
};

}  // namespace

HeadSection ReadHeadSection(const ByteSource& source, std::string_view context) {
    std::string window;
    for (std::size_t size = kFirstWindow;; size *= 2) {
        window.resize(size);
        window.resize(source.ReadAt(0, window));
        // Made anew for each window: parsing restarts at the first byte, and groups kept from the
        // last round would receive their parameters twice.
        HeadSection head;
        if (HeadParser(window, context).Run(head)) {
            return head;
        }
        // Fewer bytes than asked for means the file has no more. A file of exactly 65536 bytes
        // without a list is found out one round later, when 131072 are asked for and 65536 come.
        if (window.size() < size) {
            throw ReadError(std::string(context) +
                            ": file ends before its spectrum or chromatogram list (truncated?)");
        }
        // Tested after parsing, so a window of the full 256 MiB is still tried before giving up.
        if (size >= kLargestHead) {
            throw ReadError(std::string(context) +
                            ": no spectrum or chromatogram list in the first " +
                            std::to_string(kLargestHead >> 20) +
                            " MiB: the head section is larger than a reader holds");
        }
    }
}

}  // namespace hostkit
