#pragma once
// Lenient number readers shared by every settings file.
//
// All of them skip leading white space, take an optional sign, read digits up to the first
// character that does not belong to the number and give 0 for text without digits; a "0x"
// prefix is allowed in hexadecimal text. They never fail: a damaged settings file still loads.

#include <cstdint>
#include <string_view>

namespace keylume {

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(char c);

// Signed hexadecimal; beyond the 32-bit range saturates at INT32_MIN / INT32_MAX.
// "-1" -> -1, "0C" -> 12, "0x7fffffff0" -> INT32_MAX.
int32_t readSignedHex(std::string_view text);

// Unsigned hexadecimal; a leading minus negates modulo 2^32 ("-1" -> 0xFFFFFFFF) and a magnitude
// beyond 32 bits saturates at 0xFFFFFFFF, whatever the sign.
uint32_t readUnsignedHex(std::string_view text);

// Signed decimal; beyond the 32-bit range saturates at INT32_MIN / INT32_MAX.
int32_t readSignedDecimal(std::string_view text);

// Unsigned decimal; a leading minus negates modulo 2^32 ("-1" -> 0xFFFFFFFF) and a magnitude
// beyond 32 bits saturates at 0xFFFFFFFF, whatever the sign.
uint32_t readUnsignedDecimal(std::string_view text);

} // namespace keylume
