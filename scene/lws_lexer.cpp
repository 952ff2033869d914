// Lines are read through a bounds-checked reader over the file's bytes and
// copied into fixed buffers, so no line, however long, is written past them.
#include "scene/lws_lexer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kTenthStep = 0.100000001490116f;

void splitTokens(LwsLexer& p) {
    for (auto& token : p.tokens) token[0] = 0;
    int count = 0;
    const char* c = p.line;
    for (;;) {
        while (*c == ' ') ++c;
        if (!*c) break;
        const char* start = c;
        while (*c && *c != ' ') ++c;
        size_t n = static_cast<size_t>(c - start);
        char* token = p.tokens[count < kLwsTokenCount ? count : kLwsTokenCount - 1];
        size_t used = strlen(token);
        if (n > kLwsLineSize - 1 - used) n = kLwsLineSize - 1 - used;
        memcpy(token + used, start, n);
        token[used + n] = 0;
        if (count < kLwsTokenCount) ++count;
    }
}

bool isExponentLetter(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The general conversion for tokens with an exponent; a Fortran-style D
// exponent reads like E.
double generalConversion(const char* token) {
    Text192 copy{};
    copy.set(token);
    for (char* c = copy.s; *c; ++c)
        if (*c == 'd' || *c == 'D') *c = 'e';
    return strtod(copy.s, nullptr);
}

// Slashes up to the first full stop become backslashes (not in a path
// starting with a full stop), and a backslash in second place is doubled.
// False when the result does not fit 191 characters.
bool rewriteObjectPath(const char* start, Text192* out) {
    char path[kLwsLineSize + 1] = {};
    size_t n = strlen(start);
    if (n >= kLwsLineSize) return false;
    memcpy(path, start, n);
    if (path[0] != '.') {
        for (size_t i = 1; i < n; ++i) {
            if (path[i] == '/')
                path[i] = '\\';
            else if (path[i] == '.')
                break;
        }
    }
    if (n >= 2 && path[1] == '\\') {
        memmove(path + 2, path + 1, n - 1);
        path[1] = '\\';
        ++n;
        path[n] = 0;
    }
    if (n >= kLwsLineSize) return false;
    return out->set(path);
}

}  // namespace

void startLexer(LwsLexer& lexer, const FileBuffer& file) {
    lexer.cursor = makeReader(file.data, file.size > 0 ? static_cast<size_t>(file.size) : 0);
    lexer.lineNumber = 0;
    lexer.passedLines = 0;
    lexer.line[0] = 0;
    lexer.lineCut = false;
    lexer.lineEnded = false;
}

void readLine(LwsLexer& p) {
    int length = 0;
    p.lineCut = false;
    p.lineEnded = false;
    p.lineNumber += 1 + p.passedLines;
    p.passedLines = 0;
    while (!atEnd(p.cursor)) {
        uint8_t c = *p.cursor.cur;
        if (c == '\r' || c == '\n') break;
        readU1(p.cursor);
        if (length < kLwsLineSize - 1)
            p.line[length++] = static_cast<char>(c);
        else
            p.lineCut = true;
    }
    p.line[length] = 0;
    if (atEnd(p.cursor)) return;
    p.lineEnded = true;
    uint8_t end = readU1(p.cursor);
    if (atEnd(p.cursor) || *p.cursor.cur != '\n') return;
    // CR LF ends one line. An LF after an LF ends an empty line, which the
    // reader has always passed over with the line before it: it still counts
    // for the line numbers refusals name.
    readU1(p.cursor);
    if (end == '\n') p.passedLines = 1;
}

void nextTokens(LwsLexer& lexer) {
    readLine(lexer);
    splitTokens(lexer);
}

bool tokenIs(const LwsLexer& lexer, int index, const char* word) {
    return strcmp(lexer.tokens[index], word) == 0;
}

int headerVersion(LwsLexer& lexer, const FileBuffer& file) {
    startLexer(lexer, file);
    nextTokens(lexer);
    if (!tokenIs(lexer, 0, "LWSC")) return 0;
    nextTokens(lexer);
    return parseWhole(lexer.tokens[0]);
}

int parseWhole(const char* text) {
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (negative) ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

float parseReal(const char* token) {
    const char* c = token;
    while (*c == ' ') ++c;
    bool negative = *c == '-';
    if (negative) ++c;
    long double value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
    if (isExponentLetter(*c)) return static_cast<float>(generalConversion(token));
    if (*c == '.') {
        ++c;
        int digits = 0;
        for (; *c >= '0' && *c <= '9'; ++c, ++digits) value = value * 10 + (*c - '0');
        if (isExponentLetter(*c)) return static_cast<float>(generalConversion(token));
        for (int i = 0; i < digits; ++i) value *= static_cast<long double>(kTenthStep);
    }
    return static_cast<float>(negative ? -value : value);
}

const char* nextWhole(const char* text, int* value) {
    while (*text == ' ') ++text;
    if (!*text) return nullptr;
    *value = parseWhole(text);
    while (*text && *text != ' ') ++text;
    return text;
}

bool isItemId(const char* text) {
    for (int i = 0; i < 8; ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return text[8] == 0 || text[8] == ' ';
}

// LightWave writes ids with "%8X", so the eighth digit's letters are upper
// case; lower case is read alike.
int itemNumberOfId(const char* id) {
    size_t length = strlen(id);
    int n = 0;
    if (length >= 7 && id[6] >= '1' && id[6] <= '9') n = 16 * (id[6] - '0');
    if (length >= 8) {
        char c = id[7];
        if (c >= '0' && c <= '9')
            n += c - '0';
        else if (c >= 'a' && c <= 'f')
            n += c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            n += c - 'A' + 10;
    }
    return n;
}

bool objectPathOf(const LwsLexer& lexer, int version, Text192* out) {
    const char* line = lexer.line;
    const char* space = strchr(line[0] == ' ' ? line : line + (line[0] ? 1 : 0), ' ');
    if (!space) return false;
    const char* start;
    if (space[1] == ' ') {
        start = space + 2;
    } else {
        const char* second = strchr(space + 1, ' ');
        if (!second) return false;
        start = second + 1;
    }
    // Version 3 files write no item ids, so only 4 and later look for one.
    if (version >= 4 && isItemId(start)) start += start[8] ? 9 : 8;
    return rewriteObjectPath(start, out);
}

bool wholeObjectPathOf(const LwsLexer& lexer, Text192* out) {
    const char* start = lexer.line;
    while (*start == ' ') ++start;
    while (*start && *start != ' ') ++start;
    while (*start == ' ') ++start;
    return *start && rewriteObjectPath(start, out);
}

// Taking the whole line rather than one or two tokens keeps names of several
// words whole ("Modifier.Brow Lowerer (AU04) Left" in the FaceGen head's
// scene).
void quotedName(const char* line, Text192* out) {
    while (*line == ' ') ++line;
    size_t n = strlen(line);
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n == 0) {
        out->clear();
        return;
    }
    ++line;
    --n;
    if (n > 0 && line[n - 1] == '"') --n;
    char name[kLwsLineSize] = {};
    memcpy(name, line, n);
    out->set(name);
}
