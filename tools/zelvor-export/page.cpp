// Assembling the page: the module closure of three.js and the glTF loader,
// the import map, the show and the music.
#include "tools/zelvor-export/page.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/log.h"
#include "tools/zelvor-export/page_script.h"

namespace {

// The modules the page imports, by their path in the package.
const char* const kEntryModules[] = {"build/three.module.js", "examples/jsm/loaders/GLTFLoader.js"};

// True only for an existing regular file, so a directory or a dangling name with a module's path
// does not count as present.
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder qualifies only when both entry modules are there; any other module missing inside it is
// found later, when collectModules fails to read it.
bool holdsThree(const std::string& folder) {
    for (const char* module : kEntryModules)
        if (!fileExists(folder + "/" + module)) return false;
    return true;
}

// Binary mode keeps the bytes exactly as stored, so the base64 put into the page is the file byte
// for byte apart from the rewritten imports.
bool readText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return bool(in) || in.eof();
}

// "a/b/../c.js" relative to the package: the path without dot segments.
std::string normalPath(const std::string& path) {
    // Empty and "." segments are dropped, and ".." removes the segment before it or nothing at the
    // top; for example "build/../a.js" gives [build], then [], then [a.js], so the result is
    // "a.js".
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// The import-map name of a module of the package, as the package itself
// exports it ("three", "three/addons/...").
std::string moduleName(const std::string& path) {
    if (path == "build/three.module.js") return "three";
    // 13 is the length of "examples/jsm/", so "examples/jsm/loaders/GLTFLoader.js" becomes
    // "three/addons/loaders/GLTFLoader.js"; any other path gets "three/" in front, as in
    // "src/x.js" becoming "three/src/x.js".
    if (path.rfind("examples/jsm/", 0) == 0) return "three/addons/" + path.substr(13);
    return "three/" + path;
}

struct Module {
    std::string path;  // in the package
    std::string text;  // relative imports rewritten
};

// Rewrites every relative specifier of `from '...'` and `import '...'` in the
// module to its import-map name, and lists the modules it names.
std::string rewriteImports(const std::string& text, const std::string& path, std::vector<std::string>* named) {
    // The folder keeps its trailing slash; a path with no slash gives npos + 1 = 0 and so an empty
    // folder.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (true) {
        // The earliest of the two keywords is taken, so statements are handled in text order
        // whichever keyword each one uses.
        size_t from = text.find("from", at), import = text.find("import", at);
        size_t hit = std::min(from, import);
        if (hit == std::string::npos) break;
        size_t q = hit + (hit == from ? 4 : 6);
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        // Only a quote followed directly by '.' marks a relative specifier; anything else, such as
        // a bare 'three', is copied through q unchanged and the scan resumes there.
        if (q >= text.size() || (text[q] != '\'' && text[q] != '"') || q + 1 >= text.size() || text[q + 1] != '.') {
            out.append(text, at, q - at);
            at = q;
            continue;
        }
        char quote = text[q];
        size_t end = text.find(quote, q + 1);
        // An unclosed quote ends the scan, and the rest of the text is copied unchanged after the
        // loop.
        if (end == std::string::npos) break;
        // For example "../utils/BufferGeometryUtils.js" in "examples/jsm/loaders/GLTFLoader.js"
        // becomes "examples/jsm/utils/BufferGeometryUtils.js", which is written as
        // "three/addons/utils/BufferGeometryUtils.js".
        std::string target = normalPath(folder + text.substr(q + 1, end - q - 1));
        named->push_back(target);
        out.append(text, at, q + 1 - at);
        out += moduleName(target);
        // Leaving `at` on the closing quote makes the next append copy that quote, so the
        // specifier stays quoted as it was.
        at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

bool collectModules(const std::string& folder, std::vector<Module>* modules, std::string* error) {
    // Depth first from a stack of paths; `seen` makes each module read and emitted once, even when
    // several modules import it or imports run in a cycle.
    std::vector<std::string> pending(std::begin(kEntryModules), std::end(kEntryModules));
    std::map<std::string, bool> seen;
    while (!pending.empty()) {
        std::string path = pending.back();
        pending.pop_back();
        if (seen[path]) continue;
        seen[path] = true;
        std::string text;
        // One unreadable module stops the whole collection, and the error names its full path.
        if (!readText(folder + "/" + path, &text)) {
            *error = "cannot read " + folder + "/" + path;
            return false;
        }
        std::vector<std::string> named;
        modules->push_back({path, rewriteImports(text, path, &named)});
        pending.insert(pending.end(), named.begin(), named.end());
    }
    return true;
}

// Escapes only the double quote and the backslash; every other character, control characters
// included, passes unchanged.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// For text between tags, so quotes are left as they are.
std::string htmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string base64(const uint8_t* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // This is the exact output length; for example 4 bytes give (4 + 2) / 3 * 4 = 8 digits.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    // The loop runs while a full three bytes remain; one leftover byte gives two digits and "==",
    // and two give three digits and "=", so 0x4D becomes "TQ==".
    for (; i + 2 < size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < size) {
        uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string findThreePackage() {
    std::vector<std::string> candidates;
    // The environment variable is tried first, so it overrides both copies that come with the
    // program; the first folder holding the modules wins.
    if (const char* given = getenv("ZELVOR_THREE")) candidates.push_back(given);
    candidates.push_back(std::string(programFolder()) + "three");  // the build tree
    candidates.push_back(std::string(programFolder()) + "../share/zelvor/three");
    for (const std::string& folder : candidates)
        if (holdsThree(folder)) return folder;
    return "";
}

std::string buildPage(const PageContent& content, const std::string& threeFolder, std::string* error) {
    std::vector<Module> modules;
    if (!collectModules(threeFolder, &modules, error)) return "";
    std::string imports;
    // Each module becomes one entry of the import map under the name its rewritten importers use,
    // which is how imports between data: URLs resolve.
    for (const Module& m : modules) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m.text.data());
        imports += std::string(imports.empty() ? "" : ",\n") + jsonText(moduleName(m.path)) +
                   ":\"data:text/javascript;base64," + base64(bytes, m.text.size()) + "\"";
    }
    // Base64 digits need no JSON escaping, so only the module names pass through jsonText.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + htmlText(content.title) +
        "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"zelvor-export " ZELVOR_VERSION "\">\n"
        "<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}"
        "canvas{display:block;width:100vw;height:100vh}"
        "#note{position:fixed;left:8px;bottom:6px;color:#fff;font:bold 16px sans-serif}</style>\n"
        "<script type=\"importmap\">{\"imports\":{\n" +
        imports + "}}</script>\n</head>\n<body>\n<div id=\"note\"></div>\n";
    // No audio element is written when there is no Ogg data.
    if (!content.ogg.empty())
        page += "<audio id=\"music\" preload=\"auto\" src=\"data:audio/ogg;base64," +
                base64(content.ogg.data(), content.ogg.size()) + "\"></audio>\n";
    // The .glb goes into a script element of a type the browser does not run, and base64 contains
    // no '<', so the data cannot end the element early.
    page += "<script id=\"show\" type=\"application/octet-stream\">" + base64(content.glb.data(), content.glb.size()) +
            "</script>\n<script type=\"module\">\n" + std::string(kPageScript) + "</script>\n</body>\n</html>\n";
    return page;
}
