// A strict reader of JSON documents for tests that check a program's JSON
// output: it refuses anything RFC 8259 does not allow (trailing commas, bare
// words, control characters in strings, text after the value) and gives the
// value as a small tree to look into.
#pragma once
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

// A parsed node: `kind` says which field holds the value, and the other fields keep their
// defaults, so a number node has empty `text`, `items` and `members`.
struct Value {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // A missing key gives a shared static null rather than throwing, so chains like v["a"]["b"]
    // are always safe to write. That null is also what an explicit JSON null gives, so use has()
    // to tell the two apart.
    const Value& operator[](const std::string& key) const {
        static const Value missing;
        auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    // An index past the end, or any index on a non-array, gives the same kind of static null.
    const Value& operator[](size_t index) const {
        static const Value missing;
        return index < items.size() ? items[index] : missing;
    }
    bool has(const std::string& key) const { return members.count(key) != 0; }
};

class Reader {
  public:
    explicit Reader(const std::string& text) : s_(text) {}
    // False when the whole text is not exactly one JSON value.
    bool read(Value& out) {
        // Resetting the position lets read() be called again on the same text.
        pos_ = 0;
        if (!value(out)) return false;
        space();
        return pos_ == s_.size();
    }

  private:
    // Only a reference is held, so the text must outlive the Reader.
    const std::string& s_;
    size_t pos_ = 0;

    void space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // No word-boundary check is made: in "truex" the extra "x" is left for the caller to reject as
    // stray text.
    bool literal(const char* word) {
        size_t n = strlen(word);
        if (s_.compare(pos_, n, word) != 0) return false;
        pos_ += n;
        return true;
    }
    bool value(Value& out) {
        space();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') return object(out);
        if (c == '[') return array(out);
        if (c == '"') {
            out.kind = Value::kString;
            return string(out.text);
        }
        // The comma operator sets the fields and then yields true.
        if (literal("true")) return out.kind = Value::kBool, out.boolean = true, true;
        if (literal("false")) return out.kind = Value::kBool, out.boolean = false, true;
        if (literal("null")) return out.kind = Value::kNull, true;
        return number(out);
    }
    // A sign and a first digit are checked here. The rest of the run of digits and ".eE+-" goes to
    // strtod, which must consume all of it: "1.2.3" fails because strtod stops at the second dot.
    bool number(Value& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[pos_]))) return false;
        // A lone "0" or "0.5" is accepted, but "05" is refused.
        if (s_[pos_] == '0' && pos_ + 1 < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_ + 1])))
            return false;
        while (pos_ < s_.size() &&
               (isdigit(static_cast<unsigned char>(s_[pos_])) || strchr(".eE+-", s_[pos_])))
            ++pos_;
        out.kind = Value::kNumber;
        char* end = nullptr;
        std::string digits = s_.substr(start, pos_ - start);
        out.number = strtod(digits.c_str(), &end);
        return end && *end == 0;
    }
    // The caller must leave pos_ on the opening quote. Raw bytes of 0x20 and above are copied as
    // they stand, including UTF-8.
    bool string(std::string& out) {
        ++pos_;  // the opening quote
        out.clear();
        while (pos_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
            // strchr finds the terminating NUL when e is 0, so a NUL after a backslash is ruled
            // out by testing `e` too.
            const char* simple = strchr("\"\\/bfnrt", e);
            if (simple && e) {
                const char map[] = "\"\\/\b\f\n\r\t";
                // The escape letter's position picks the byte from the matching table: 'n' is at
                // index 5, which gives '\n'.
                out += map[simple - "\"\\/bfnrt"];
                continue;
            }
            if (e != 'u' || pos_ + 4 > s_.size()) return false;
            unsigned code = unsigned(strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16));
            pos_ += 4;
            // Enough for the escapes a report writes: the Basic Multilingual Plane as UTF-8.
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        }
        return false;
    }
    bool array(Value& out) {
        out.kind = Value::kArray;
        ++pos_;
        space();
        // The empty array is handled before the loop. Inside the loop, "[1,]" fails because
        // value() then meets ']' and number() refuses it.
        if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
        for (;;) {
            Value item;
            if (!value(item)) return false;
            out.items.push_back(std::move(item));
            space();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == ']') return ++pos_, true;
            if (s_[pos_++] != ',') return false;
        }
    }
    bool object(Value& out) {
        out.kind = Value::kObject;
        ++pos_;
        space();
        if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
        for (;;) {
            space();
            std::string key;
            // Keys must be quoted strings, so a trailing comma before '}' fails here.
            if (pos_ >= s_.size() || s_[pos_] != '"' || !string(key)) return false;
            space();
            if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
            Value member;
            if (!value(member)) return false;
            // With duplicate keys, the last one wins.
            out.members[key] = std::move(member);
            space();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == '}') return ++pos_, true;
            if (s_[pos_++] != ',') return false;
        }
    }
};

}  // namespace json
