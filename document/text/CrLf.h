#pragma once

#include <QtGlobal>

// A line ends after a CR LF pair; a lone CR or LF is an ordinary byte.
namespace CrLf {
constexpr char Bytes[] = "\r\n";
constexpr qsizetype Length = 2;
} // namespace CrLf
