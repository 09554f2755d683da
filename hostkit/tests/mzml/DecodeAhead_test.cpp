// Spectra decoded ahead on worker threads come back exactly as a decode on the caller's thread
// gives them, in the caller's order, and a broken spectrum fails at the request for it, not before.

#include "DecodeAhead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcquisitionIndex.h"
#include "SpectrumFileText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

using testing::ScratchDirectory;
using testing::TestSpectrum;

// Writes a file of small, distinct spectra, one of them broken, and checks that decoding ahead
// changes nothing the caller can see. The fixture builds an index over the file, and Walk plays
// the caller: it asks DecodeAhead for each position, decodes the spectrum itself when none is
// ready, and tells the workers where to go on. Each answer or error message is compared with a
// separate decode on the test's thread. The last test checks the same promise through Acquisition,
// against the values that were written.
constexpr std::size_t kSpectra = 40;
constexpr std::size_t kBroken = 17;  // 0-based

std::vector<TestSpectrum> Spectra() {
    std::vector<TestSpectrum> spectra(kSpectra);
    for (std::size_t i = 0; i < kSpectra; ++i) {
        for (std::size_t j = 0; j <= i % 7; ++j) {
            spectra[i].mz.push_back(100.0 + static_cast<double>(i) +
                                    0.125 * static_cast<double>(j));
            spectra[i].intensity.push_back(static_cast<double>(i * 10 + j));
        }
    }
    spectra[kBroken].brokenBase64 = true;
    return spectra;
}

class DecodeAheadWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file must be written before the index is built from it.
        testing::WriteSpectra(path_, spectra_);
        index_ = BuildAcquisitionIndex(path_);
    }

    // What the caller's own thread makes of the spectrum: its arrays, or the failure's message.
    std::string DecodedHere(std::uint32_t position, SpectrumArrays& out) {
        // The decoder is local, so the reference decode shares no state with decoder_, which Walk
        // uses for the answers under test.
        ElementDecoder decoder;
        MzRange range;
        try {
            DecodeSpectrum(*index_, position, decoder, out, range);
            return {};
        } catch (const ReadError& error) {
            return error.what();
        }
    }

    // Walks `order` as a caller does: takes what was decoded ahead, else decodes here and has the
    // workers follow. Checks every answer against a decode on this thread.
    void Walk(DecodeAhead& ahead, const std::vector<std::uint32_t>& order) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            SpectrumArrays expected;
            const std::string expectedFailure = DecodedHere(order[i], expected);
            SpectrumArrays got;
            MzRange range;
            std::string failure;
            try {
                // False means that the spectrum was not decoded ahead. The caller then decodes it
                // and starts the workers at the next entry, i + 1.
                if (!ahead.Take(order, i, got, range)) {
                    DecodeSpectrum(*index_, order[i], decoder_, got, range);
                    ahead.Follow(order, i + 1);
                }
            } catch (const ReadError& error) {
                failure = error.what();
                // An exception skips the Follow above, so it is repeated here; the walk then goes
                // on past a broken spectrum just as after a good one.
                ahead.Follow(order, i + 1);
            }
            // Both texts are empty on success, so this also catches an error where none was due
            // and a missing one where it was.
            EXPECT_EQ(failure, expectedFailure) << "position " << order[i];
            if (expectedFailure.empty()) {
                EXPECT_EQ(got.mz, expected.mz) << "position " << order[i];
                EXPECT_EQ(got.intensity, expected.intensity) << "position " << order[i];
                // Front and back are the lowest and highest m/z only because Spectra writes them
                // in ascending order. The range is compared as float, hence the casts.
                EXPECT_FLOAT_EQ(range.low, static_cast<float>(expected.mz.front()));
                EXPECT_FLOAT_EQ(range.high, static_cast<float>(expected.mz.back()));
            }
        }
    }

    // Members are initialized in the order they are declared, and path_ is made from scratch_, so
    // scratch_ must stay first.
    ScratchDirectory scratch_{"decode-ahead"};
    std::filesystem::path path_ = scratch_.Path() / "spectra.mzML";
    std::vector<TestSpectrum> spectra_ = Spectra();
    std::unique_ptr<Acquisition::Index> index_;
    ElementDecoder decoder_;
};

TEST_F(DecodeAheadWalk, GivesEverySpectrumAndTheFailureInOrder) {
    // The index counts functions from 0, whereas Acquisition counts them from 1.
    const std::vector<std::uint32_t>& order = index_->functions.at(0);
    ASSERT_EQ(order.size(), kSpectra);
    for (const unsigned workers : {1U, 3U}) {
        // The depths run from a single spectrum to 96, more than the 40 in the file, so looking
        // ahead past the end of the order is covered too.
        for (const std::size_t depth : {1U, 2U, 8U, 24U, 96U}) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " depth " + std::to_string(depth));
            DecodeAhead ahead(*index_, workers, depth);
            Walk(ahead, order);
        }
    }
}

TEST_F(DecodeAheadWalk, SwitchesToAnotherOrderAndForgetsTheOldOne) {
    DecodeAhead ahead(*index_, 2, 4);
    std::vector<std::uint32_t> everyThird;
    std::vector<std::uint32_t> backwards;
    for (std::uint32_t i = 0; i < kSpectra; ++i) {
        if (i % 3 == 0) {
            everyThird.push_back(i);
        }
        // Runs from 39 down to 0 and so meets the broken spectrum, which everyThird misses, as 17
        // is not a multiple of 3.
        backwards.push_back(static_cast<std::uint32_t>(kSpectra - 1 - i));
    }
    // Half a walk, then another order: nothing of the first may come back in the second.
    Walk(ahead, std::vector<std::uint32_t>(index_->functions[0].begin(),
                                           index_->functions[0].begin() + 10));
    Walk(ahead, backwards);
    Walk(ahead, everyThird);
    ahead.Forget();
    SpectrumArrays out;
    MzRange range;
    // This order has just been walked to its end, so a result here could only be left over from
    // before Forget.
    EXPECT_FALSE(ahead.Take(everyThird, 0, out, range));
}

TEST_F(DecodeAheadWalk, TheAcquisitionAnswersAsBeforeWhateverItDecodesAhead) {
    Acquisition& acquisition = Acquisition::Open(path_);
    // The second pass jumps from the last scan back to the first, and the broken spectrum must
    // fail again with the same message.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t scan = 1; scan <= static_cast<std::int32_t>(kSpectra); ++scan) {
            const TestSpectrum& expected = spectra_[static_cast<std::size_t>(scan - 1)];
            if (expected.brokenBase64) {
                try {
                    acquisition.Spectrum(1, scan);
                    ADD_FAILURE() << "no error for the broken spectrum";
                } catch (const ReadError& error) {
                    // Position 17 counted from 0 is the 18th spectrum, hence the id 'scan=18'.
                    EXPECT_NE(std::string(error.what()).find("spectrum 'scan=18': broken base64"),
                              std::string::npos)
                        << error.what();
                }
                continue;
            }
            const SpectrumArrays& got = acquisition.Spectrum(1, scan);
            EXPECT_EQ(got.mz, expected.mz) << "scan " << scan;
            EXPECT_EQ(got.intensity, expected.intensity) << "scan " << scan;
        }
    }
    Acquisition::Close(path_);
}

}  // namespace
}  // namespace hostkit
