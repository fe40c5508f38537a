// Numbers as the game stores and shows them.
//
// Every table value is text. This module is the one place that turns a text
// into a value and a computed value back into text, so that what players see
// and what the files hold follow the same rules everywhere.
#pragma once

#include <string>
#include <string_view>

namespace data {

// The value of a text: blanks (and tabs) anywhere are ignored; the longest
// leading part that reads as a decimal number (optional sign, digits,
// optional point and digits, optional exponent E or D in either case with a
// signed whole number) gives the value, correctly rounded; a text without
// such a part (the empty text too) is 0. An exponent letter without digits
// after it is not part of the number ("5E+" is 5). A magnitude beyond the
// range of a double reads as +/-infinity, one below it as 0; zero is never
// negative.
double ValueOf(std::string_view text);

// Number text of a single-precision value: a sign position (blank or "-"),
// then at most 7 significant digits, no trailing zeros after the point, no
// point for a whole number, no 0 before the point below 1 (" .5", " 20").
// Magnitudes from 10^7 up, or below 0.01, are written in exponent form:
// mantissa, "E", sign, at least two exponent digits (" 1.234568E+07",
// " 1E-03"); the form is chosen after rounding. Zero, -0 too, is " 0".
// The digits are the exact value rounded to 7 significant digits (halves to
// even), and ValueOf reads the text back as the value it stands for: a float
// that is the nearest one to a decimal of at most 7 significant digits (a
// price such as 52.34) comes back exactly; others come back rounded to 7.
// Infinities and NaN are written as " inf", "-inf" and " nan" (they read
// back as 0); callers that store a value must keep such values out.
std::string NumberText(float value);

// The same for a double-precision value, with at most 16 significant digits;
// exponent form from 10^16 up or below 0.01. A double nearest to a decimal of
// at most 16 significant digits comes back exactly.
std::string NumberText(double value);

// Number text without its leading blank (negative values keep their "-").
std::string BareNumberText(float value);
std::string BareNumberText(double value);

// A value taken at single precision. Values beyond the range of a float
// become +/-infinity (a plain conversion would be undefined), so they are
// refused by every range check like any other value out of range.
float ToSingle(double value);

// The value of a text at single precision: ToSingle(ValueOf(text)).
float SingleValueOf(std::string_view text);

// The one rounding to a whole number used by the whole game (stock numbers,
// bar lengths): to the nearest whole number, halves away from zero
// (2.5 gives 3, -2.5 gives -3).
double RoundToWhole(double value);

}  // namespace data
