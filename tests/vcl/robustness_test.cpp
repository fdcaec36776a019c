// Damaged form descriptions: every one is either read or refused with the
// library's exception; none crashes, hangs or touches memory it must not.
#include "util.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcltest;

namespace {

const std::string sample = probe_description(
    "  Font.Style = [fsBold, fsItalic]\n"
    "  OnCreate = FormCreate\n"
    "  object OkButton: TButton\n    Left = -8\n    Top = $10\n    Caption = 'O''k'#208#224 +\n      'x'\n"
    "    OnClick = OkClick\n  end\n"
    "  object Picture1: TImage\n    Width = 40\n    Stretch = True\n  end\n"
    "  object CloseButton: TBitBtn\n    Kind = bkClose\n    TabOrder = 0\n  end\n");

// Reads `text`; true when read, false when refused with an Exception.
bool read_or_refuse(const std::string& text) {
    try {
        make_form(text);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TEST(Robustness, SampleIsRead) { EXPECT_TRUE(read_or_refuse(sample)); }

TEST(Robustness, EveryTruncationIsRefused) {
    // Cut anywhere before the final "end", the description is incomplete.
    const std::size_t last_end = sample.rfind("end");
    for (std::size_t n = 0; n < last_end; ++n) EXPECT_FALSE(read_or_refuse(sample.substr(0, n))) << "cut at " << n;
}

TEST(Robustness, DamagedBytesAreReadOrRefused) {
    const char replacements[] = {'\0', '\'', '#', '[', '-', '9', 'z', '\n', '\xFF', '=', '+'};
    int read = 0, refused = 0;
    for (std::size_t i = 0; i < sample.size(); ++i)
        for (char r : replacements) {
            std::string text = sample;
            text[i] = r;
            (read_or_refuse(text) ? read : refused)++;
        }
    // Both outcomes occur: damage to values may still read, damage to the
    // structure never does.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST(Robustness, ExtremeValues) {
    const std::pair<const char*, bool> cases[] = {
        {"    Left = 4294967296\n", false},  // beyond 32 bits
        {"    Left = 2147483647\n", true},
        {"    Left = -2147483648\n", true},
        {"    Width = 99999\n    Height = 99999\n", true},
        {"    Left = 2147483647\n    Width = 2147483647\n", true},
        {"    Top = -2147483648\n    Height = -5\n", true},
        {"    Caption = #255#0#1\n", true},
        {"    Caption = #\n", false},
        {"    Left = -\n", false},
        {"    Left = $\n", false},
        {"    Left = 1.5\n", false},
        {"    Font.Style = [,]\n", false},
    };
    for (const auto& [props, ok] : cases) {
        std::string text = probe_description(std::string("  object OkButton: TButton\n") + props + "  end\n");
        EXPECT_EQ(read_or_refuse(text), ok) << props;
    }
}

}  // namespace
