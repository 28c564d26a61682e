/*
 * Decodes UTF-8 strictly and classifies the resulting code points by numeric range. The lead byte
 * selects a sequence form, continuation bytes add six bits each, and the finished value is
 * range-checked before it is kept. One bad sequence discards the whole result, so callers never
 * see partial text.
 */
#include "page_policy/unicode_text.h"

#include <array>

namespace calvora::page_policy {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

struct SequenceForm {
  unsigned char lead_mask;   // bits of the lead byte that belong to the value
  std::size_t length;        // bytes in the sequence
  // For example, C0 AF decodes to 0x2F, which is below the two-byte minimum of 0x80 and is
  // refused.
  char32_t smallest;         // below this the sequence is an overlong form
};

// The form announced by a lead byte, or nullopt for a byte that cannot start one.
std::optional<SequenceForm> form_of(unsigned char lead) {
  if (lead < 0x80) return SequenceForm{0x7F, 1, 0};
  if ((lead & 0xE0) == 0xC0) return SequenceForm{0x1F, 2, 0x80};
  if ((lead & 0xF0) == 0xE0) return SequenceForm{0x0F, 3, 0x800};
  // Lead bytes F5 to F7 pass here, but their values start at 0x140000 and fail the kMaxCodePoint
  // test later.
  if ((lead & 0xF8) == 0xF0) return SequenceForm{0x07, 4, 0x10000};
  return std::nullopt;
}

struct Range {
  char32_t first;
  char32_t last;
};

// Both ends of a range are included, so 0x2000 to 0x200A covers eleven code points.
constexpr std::array<Range, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string code_points;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto form = form_of(lead);
    // Must come before the continuation loop, which reads up to form->length bytes without
    // checking the end itself.
    if (!form || at + form->length > text.size()) return std::nullopt;
    char32_t value = lead & form->lead_mask;
    for (std::size_t i = 1; i < form->length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      value = (value << 6) | (next & 0x3F);
    }
    if (value < form->smallest || value > kMaxCodePoint || (value >= kFirstSurrogate && value <= kLastSurrogate)) {
      return std::nullopt;
    }
    code_points += value;
    at += form->length;
  }
  return code_points;
}

bool is_white_space(char32_t code_point) {
  for (const auto& range : kWhiteSpace) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

bool is_control(char32_t code_point) {
  return code_point <= 0x1F || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace calvora::page_policy
