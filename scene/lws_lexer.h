// The scene reader's lexer: the lines of an LWS text (CR LF, LF or CR end a
// line), each cut at 191 characters, counted from 1 so a refusal can name
// its line, and split into at most eleven space-separated tokens in fixed
// buffers; the numbers LightWave writes (whole numbers, reals with their
// single-precision tenths, eight-digit item ids); and the file names object
// lines carry. Nothing here knows a keyword.
#pragma once
#include <cstddef>

#include "base/text.h"
#include "data/byte_reader.h"
#include "data/files.h"

constexpr int kLwsLineSize = 192;
constexpr int kLwsTokenCount = 11;

struct LwsLexer {
    ByteReader cursor;
    char line[kLwsLineSize];
    bool lineCut;     // the file's line was longer than 191 characters
    bool lineEnded;   // a line end followed the line (the last line may have none)
    int lineNumber;   // of the line held in the file, from 1; 0 before the first
    int passedLines;  // empty lines passed over since (they still count)
    char tokens[kLwsTokenCount][kLwsLineSize];
};

// Back to the start of `file`, no line read.
void startLexer(LwsLexer& lexer, const FileBuffer& file);
// The next line (without its end) into `line`; at the end of the data the
// line is empty.
void readLine(LwsLexer& lexer);
// readLine, then the line split into tokens: only the space separates them (a
// tab belongs to its token), and tokens past the eleventh are appended to the
// eleventh.
void nextTokens(LwsLexer& lexer);
bool tokenIs(const LwsLexer& lexer, int index, const char* word);
// The LWSC version from the header at the start of `file`, 0 when the file
// does not start with one; the lexer is left after the header.
int headerVersion(LwsLexer& lexer, const FileBuffer& file);

// Whole numbers: spaces, an optional minus, digits up to the first other
// character. A value past the int range saturates instead of overflowing.
int parseWhole(const char* text);
// Real numbers: digits accumulated in extended precision, the fraction scaled
// by the single-precision 0.1 once per digit; an exponent (E, or Fortran's D)
// hands the whole token to the general conversion. No digits read as 0.
float parseReal(const char* token);
// The next whole number of a line, or nullptr when there is none.
const char* nextWhole(const char* text, int* value);
// Eight hexadecimal digits, alone or before a space: an item id, as LightWave
// 9 and later write them after some keywords.
bool isItemId(const char* text);
// The item number of an id: only its seventh and eighth characters count.
int itemNumberOfId(const char* id);

// The file of a LoadObjectLayer line: the rest of the line after its second
// space, spaces included (after the item id in `version` 4 and later),
// rewritten as the player's object paths are. False when the line has no such
// path or the result passes 191 characters.
bool objectPathOf(const LwsLexer& lexer, int version, Text192* out);
// The file of an old LoadObject line: the rest of the line after the keyword
// and the spaces that follow it, rewritten alike.
bool wholeObjectPathOf(const LwsLexer& lexer, Text192* out);
// A quoted morph-mixer name: the line without its leading spaces and its
// first character, and without the closing quote.
void quotedName(const char* line, Text192* out);
