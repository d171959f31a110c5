// Stored text as the admin command prints it to a moderator's terminal. The
// players' texts (a name, a game id, the statistics) reach the database as
// the library sent them, and a terminal obeys the control characters in
// them: an ESC sequence clears the screen, sets the window's title or moves
// the cursor over rows already printed; a tab, a carriage return or a
// newline fakes columns and rows; a bidirectional override turns a row
// around. Each of those is shown escaped instead.
#pragma once

#include <string>

namespace hs::server {

// `text` with every control character (U+0000 to U+001F, U+007F, U+0080 to
// U+009F), every bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and the backslash escaped: \x1B, \x09, \u009B,
// \u202E, \\. A byte that is not part of UTF-8 text is shown as \xHH too.
// Printable text, other scripts among it, is kept as it is.
std::string TerminalText(const std::string& text);

}  // namespace hs::server
