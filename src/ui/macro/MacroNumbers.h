#pragma once
// How the binding dialog reads the numbers typed into its edits: leading blanks, then decimal
// digits up to the first other character ("12abc" is 12). A sign is not a digit: the edits take
// 0 or more, so "-5" has no number, as "abc" has none. Values beyond 32 bits saturate.

#include <QString>

#include <cstdint>
#include <optional>

namespace keylume::ui {

// The leading number, or none when the text does not start (after blanks) with a digit.
std::optional<uint32_t> leadingNumber(const QString& text);

// The leading number for a signed setting (repeat count, fixed delay): none reads as 0 and the
// value is held at the signed 32-bit limit.
int32_t leadingSetting(const QString& text);

} // namespace keylume::ui
