/*
 * Checks how a decimal mark is taken from text, how platform::UserDecimalMark reads it from the
 * locale environment, and how number formatting writes it. The tests with real locales let
 * CompiledLocale build one in a temporary directory, point LOCPATH and LC_ALL at it through
 * ScopedVariable, and only then ask for the mark. If the locale cannot be built, they skip instead
 * of failing. Environment variables belong to the whole process, so each change is undone when its
 * scope ends.
 */
#include "platform/UserDecimalMark.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "report/FormatNumber.h"

namespace msexport {
namespace {

struct MarkTextCase {
    std::string_view text;
    std::string_view expected;
};

TEST(DecimalMark, KeepsUpToFourBytesAndFallsBackToThePoint) {
    // The limit counts bytes: "<,,>" has four and is kept, "<,,,>" has five and gives the point,
    // as the empty text does.
    const MarkTextCase cases[] = {
        {",", ","},       {"\xD9\xAB", "\xD9\xAB"},  // a two-byte mark in UTF-8
        {"<,,>", "<,,>"}, {"", "."},
        {"<,,,>", "."},
    };
    for (const MarkTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalMark::FromText(c.text).Text(), c.expected);
    }
    EXPECT_EQ(DecimalMark{}.Text(), ".");
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again rather than set to empty, since a program can
    // tell the two apart.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Held as a pointer, so the text must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A null locale argument asks for the current setting without changing it.
std::string CurrentNumericLocale() {
    return std::setlocale(LC_NUMERIC, nullptr);
}

std::string PrintedWithProcessLocale(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", value);
    return text.data();
}

TEST(UserDecimalMark, PlainAndMissingLocalesGiveThePoint) {
    for (const char* locale : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ScopedVariable all("LC_ALL", locale);
        EXPECT_EQ(platform::UserDecimalMark().Text(), ".");
        EXPECT_EQ(CurrentNumericLocale(), "C");
    }
}

// A locale compiled from the system's sources into a private directory, so that no root
// rights and no installed locales are needed.
class CompiledLocale {
  public:
    // Records a failure instead of throwing, so that the test can skip and give the reason.
    explicit CompiledLocale(std::string_view source) {
        std::string pattern = (std::filesystem::temp_directory_path() / "msexport-locale-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            failure_ = "cannot create a directory for the locale";
            return;
        }
        // Set only after mkdtemp has succeeded and filled in the X's of pattern; while it is empty
        // the destructor removes nothing.
        directory_ = pattern;
        // Serves both as the subdirectory under LOCPATH and as the LC_ALL value, for example
        // "de_DE.UTF-8", so the C library finds the compiled files by the locale's name.
        name_ = std::string(source) + ".UTF-8";
        if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
            failure_ = "localedef is not installed";
            return;
        }
        const std::string command = "localedef -i " + std::string(source) + " -f UTF-8 '" +
                                    (directory_ / name_).string() + "' >/dev/null 2>&1";
        if (const int status = std::system(command.c_str()); status != 0) {
            failure_ = "'" + command + "' failed with status " + std::to_string(status) +
                       " (are the locale sources of the locales package installed?)";
        }
    }
    ~CompiledLocale() {
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_);
        }
    }
    CompiledLocale(const CompiledLocale&) = delete;
    CompiledLocale& operator=(const CompiledLocale&) = delete;

    const std::string& Failure() const { return failure_; }
    std::string Directory() const { return directory_.string(); }
    const std::string& Name() const { return name_; }

  private:
    std::filesystem::path directory_;
    std::string name_;
    std::string failure_;
};

struct LocaleCase {
    std::string_view source;
    std::string_view mark;
    std::string_view spectrumValue;  // 12.5 with "######0.0000"
};

// GoogleTest finds this by argument-dependent lookup and shows the source name instead of the
// parameter's raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.source;
}

class UserLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(UserLocale, MarkIsReadAndWritten) {
    const CompiledLocale locale(GetParam().source);
    if (!locale.Failure().empty()) {
        GTEST_SKIP() << locale.Failure();
    }
    const ScopedVariable path("LOCPATH", locale.Directory());
    // Locals are destroyed in reverse order, so both variables are restored before the locale's
    // directory is removed.
    const ScopedVariable all("LC_ALL", locale.Name());

    const DecimalMark mark = platform::UserDecimalMark();

    EXPECT_EQ(mark.Text(), GetParam().mark);
    std::array<char, kMaxNumberLength> buffer{};
    constexpr NumberPattern kSpectrumValue = NumberPattern::FromText("######0.0000");
    EXPECT_EQ(std::string(buffer.data(), AppendNumber(buffer.data(), 12.5F, kSpectrumValue, mark)),
              GetParam().spectrumValue);
    EXPECT_EQ(FormatNumber(12.5, "######0.0000", mark), GetParam().spectrumValue);
    // Reading the setting leaves the rest of the process on the numeric rules it had.
    EXPECT_EQ(CurrentNumericLocale(), "C");
    EXPECT_EQ(PrintedWithProcessLocale(2.5), "2.5");
}

INSTANTIATE_TEST_SUITE_P(CompiledLocales, UserLocale,
                         testing::Values(LocaleCase{"de_DE", ",", "12,5000"},
                                         LocaleCase{"ps_AF", "\xD9\xAB",
                                                    "12\xD9\xAB"
                                                    "5000"}),
                         [](const testing::TestParamInfo<LocaleCase>& param) {
                             // Becomes part of the test name, where GoogleTest accepts only
                             // letters, digits and underscores: "de_DE" fits, "de_DE.UTF-8" would
                             // not.
                             return std::string(param.param.source);
                         });

// The two-argument entry keeps the mark of its first call for the whole process, so it is
// checked in a child process that has not called it yet.
TEST(ProcessDecimalMarkDeathTest, FormatNumberUsesTheUserMark) {
    const CompiledLocale locale("de_DE");
    if (!locale.Failure().empty()) {
        GTEST_SKIP() << locale.Failure();
    }
    // This style starts the test program anew for the child instead of only forking, so a mark
    // this process already keeps is not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable path("LOCPATH", locale.Directory());
    const ScopedVariable all("LC_ALL", locale.Name());
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "[%s]", FormatNumber(12.5, "######0.0000").c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "\\[12,5000\\]");
}

}  // namespace
}  // namespace msexport
