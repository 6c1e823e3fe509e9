// The engine's string type and the byte-string helpers every subsystem uses: formatting,
// prefix and suffix tests, search and replace, joining and splitting, case and trimming.
// All of them treat text as plain 8-bit bytes; only ASCII letters and white space are special.
#pragma once

#include <Tarrow/core/Array.h>

#include <cstdarg>
#include <string>

namespace Tarrow {

using String = std::string;

/** printf-style formatting into a new string; texts up to 160 characters never touch the heap. */
String format(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

/** The same with an argument list, which is left unread (it is copied for each pass). */
String vformat(const char* formatText, va_list arguments) __attribute__((format(printf, 1, 0)));

bool beginsWith(const String& text, const String& prefix);
bool endsWith(const String& text, const String& suffix);

/** Non-empty, an ASCII letter or "_" first, then only ASCII letters, digits and "_". */
bool isValidIdentifier(const String& text);

/** Every non-overlapping occurrence of search replaced, left to right; an empty search changes nothing. */
String stringReplaceAll(const String& text, const String& search, const String& replacement);

/** The elements with separator between neighbours; "" for none. */
String stringJoin(const Array<String>& elements, const String& separator);

/**
 The pieces between delimiters; the text ends at its first NUL byte. There is always at least
 one piece: "" gives one empty piece and a trailing delimiter ends with an empty piece.
*/
Array<String> stringSplit(const String& text, char delimiter);

/** Only the ASCII letters change. */
String toLower(const String& text);
String toUpper(const String& text);

/** Without leading and trailing space, tab, newline, vertical tab, form feed and carriage return. */
String trimWhitespace(const String& text);

/** Case-insensitive comparison of two NUL-terminated texts: negative, zero or positive. */
int stricmp(const char* a, const char* b);

float floatInf();
double doubleInf();
float floatNaN();
double doubleNaN();

/** True for every NaN, whatever its sign bit and payload; false for the infinities. */
bool isNaN(float value);
bool isNaN(double value);

} // namespace Tarrow
