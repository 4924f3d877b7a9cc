// The process's ANSI code page as an encoder for the build's rows that tools printed in UTF-8.
#pragma once

#include "text/utf8_row.h"

namespace zivrel {

// Code page 1252's own table (text/utf8_row.h) when that is the ANSI code page; for any other, the
// system's conversion with its best fit (WideCharToMultiByte), '?' where the page has nothing; null
// when the ANSI code page is UTF-8 itself, whose rows need nothing.
AnsiEncoder ProcessAnsiEncoder();

}  // namespace zivrel
