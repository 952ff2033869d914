// zelvor-pack: `create` packs files into a DAT1 archive (PAK1 where that makes
// an entry smaller), `list` shows its entries, `extract` writes them back to
// disk. Both directions place files where the player's disk lookup finds them:
// a drive such as "C:" is the current folder, for reading and for extraction,
// which maps each entry name to a relative path below the target folder and
// refuses names that are absolute Linux paths or climb with "..".
#include "tools/zelvor-pack/pack_tool.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/dat1.h"
#include "data/disk_path.h"
#include "data/files.h"
#include "data/pak.h"

namespace fs = std::filesystem;

namespace {

// Printed to standard error when no command is given and to standard output for -h or --help; the
// --name-prefix line matters because the prefix is joined to each relative path with no separator
// added.
const char kUsage[] =
    "usage: zelvor-pack create ARCHIVE [--store] [--name-prefix P] FILE|DIR ...\n"
    "       zelvor-pack list ARCHIVE\n"
    "       zelvor-pack extract ARCHIVE [NAME ...] [-C DIR]\n"
    "       zelvor-pack -h | --help\n"
    "  create   pack files and folders into a DAT1 archive (PAK1 where it is smaller;\n"
    "           --store packs nothing; --name-prefix P names the files below a DIR P + path)\n"
    "  list     one line per entry: name, method, size, packed size\n"
    "  extract  write every entry, or the NAMEs given, below DIR (default: the current folder)\n";

// Prints the problem with a hint and returns kPackExitUsage, so callers can write `return
// usageError(...)`; detail defaults to empty for messages that need no argument.
int usageError(const char* what, const char* detail = "") {
    fprintf(stderr, "zelvor-pack: %s%s\nTry 'zelvor-pack --help'.\n", what, detail);
    return kPackExitUsage;
}

// Like usageError but without the hint and returning kPackExitDamaged; runList and runExtract keep
// its result in exitCode and go on, so any one problem makes the whole run end with that status.
int failure(const char* what, const std::string& detail) {
    fprintf(stderr, "zelvor-pack: %s%s\n", what, detail.c_str());
    return kPackExitDamaged;
}

// "cannot read a.lwo: No such file or directory": the file and the system's reason.
int systemFailure(const char* what, const std::string& path, int error) {
    // Builds "path: reason" from strerror, so the message names the file as the caller passed it.
    return failure(what, path + ": " + strerror(error));
}

// 0, or the errno value of the failure.
int readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    // errno is cleared so a stale value is not reported; when fopen fails and leaves errno at 0,
    // EIO is returned so a failure never reads as 0, the success value.
    errno = 0;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return errno ? errno : EIO;
    // fread returns 0 both at end of file and on a read error, so ferror below tells the two apart
    // after the loop.
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    int error = ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    return error;
}

int writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    errno = 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return errno ? errno : EIO;
    int error = 0;
    // An empty payload skips fwrite, so an empty entry still produces an empty file even when data
    // is null.
    if (size != 0 && fwrite(data, 1, size, f) != size) error = errno ? errno : EIO;
    // Buffered bytes are flushed by fclose, so a write that fails only there is still reported;
    // the first error found wins.
    if (fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    return error;
}

// The columns a name takes on a terminal: UTF-8 sequences count once (wide
// East Asian characters twice, combining marks not at all); bytes that are
// not UTF-8, such as names written in a Windows code page, count one each.
size_t displayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4, and a continuation byte or anything else gives 0, which marks it invalid.
        // Example: "é" as C3 A9: C3 >> 5 is 6, so length 2; code starts at 0x03 and becomes (0x03
        // << 6) | 0x29 = 0xE9, one column.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the string is invalid too.
        bool valid = length > 0 && i + length <= text.size();
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // An invalid byte takes one column and the scan moves on by a single byte, so a lone 0xE9
        // from a code page counts 1 and the next byte is read afresh.
        if (!valid) {
            ++width;
            ++i;
            continue;
        }
        i += length;
        // These code points take no column; those in the ranges below take two, everything else
        // one.
        bool combining = (code >= 0x300 && code <= 0x36F) || (code >= 0x200B && code <= 0x200F);
        bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                    (code >= 0x1F900 && code <= 0x1F9FF) || (code >= 0x20000 && code <= 0x3FFFD);
        width += combining ? 0 : wide ? 2 : 1;
    }
    return width;
}

// ---- create ----

struct PackInput {
    std::string name;  // entry name, backslash separated
    std::string path;  // where the bytes are on disk
};

std::string withBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string withSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// "./a/b" is the same file as "a/b"; the loader looks names up without the dot.
std::string withoutLeadingDot(std::string path) {
    while (path.size() >= 2 && path[0] == '.' && path[1] == '/') path.erase(0, 2);
    // Repeated "./" prefixes all go, e.g. "././a" becomes "a"; "." alone becomes empty, so packing
    // the folder "." gives entry names with no folder part.
    return path == "." ? std::string() : path;
}

// Where the player would read `arg` on disk ("C:\Tamsilo\x.tga" is
// Tamsilo/x.tga here), or `arg` itself when that finds nothing.
std::string diskPathOf(const std::string& arg) {
    std::string resolved;
    // When resolveDiskPath finds nothing, the argument is used as typed, so an ordinary Linux path
    // still works and a missing one is reported by the caller's existence check.
    return resolveDiskPath(arg.c_str(), false, resolved) ? resolved : arg;
}

// A folder adds each regular file below it, named base plus the path relative to the folder; a
// file adds one entry. With --name-prefix "P" the file LW/a.tga below the folder becomes
// "PLW\a.tga", and with "P\" it becomes "P\LW\a.tga". Returns false when listing fails or the path
// is neither a folder nor a regular file.
bool collectInputs(const std::string& arg, const std::string& prefix, bool hasPrefix,
                   std::vector<PackInput>& out) {
    std::error_code ec;
    const std::string disk = diskPathOf(arg);
    if (fs::is_directory(disk, ec)) {
        std::vector<PackInput> found;
        for (auto it = fs::recursive_directory_iterator(disk, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string relative = fs::relative(it->path(), disk, ec).generic_string();
            // The base comes from the argument as typed, not from the resolved disk path, so an
            // argument in drive form keeps that form in the entry names while the bytes are read
            // from the resolved folder.
            std::string base = hasPrefix ? prefix : withoutLeadingDot(fs::path(arg).generic_string());
            if (!hasPrefix && !base.empty() && base.back() != '/') base += '/';
            found.push_back({withBackslashes(base + relative), it->path().string()});
        }
        // Any listing error drops the whole folder; found is only appended on success, so out is
        // left untouched.
        if (ec) return false;
        // Sorting by name makes the archive's order independent of the order the folder is listed
        // in.
        std::sort(found.begin(), found.end(),
                  [](const PackInput& a, const PackInput& b) { return a.name < b.name; });
        out.insert(out.end(), found.begin(), found.end());
        return true;
    }
    if (!fs::is_regular_file(disk, ec)) return false;
    // With a prefix only the file name is kept, so "C:\a\b.tga" gives prefix + "b.tga"; without
    // one the argument itself, minus any leading "./", is the name.
    std::string name =
        hasPrefix ? prefix + fs::path(withSlashes(arg)).filename().string() : withoutLeadingDot(arg);
    out.push_back({withBackslashes(name), disk});
    return true;
}

std::string normalised(const std::string& name) {
    // Names go through Text192 and normaliseEntryName, so comparisons see what that function makes
    // of them rather than the raw text.
    Text192 t{};
    t.set(name.c_str());
    normaliseEntryName(t.s);
    return t.c_str();
}

int checkNames(const std::vector<PackInput>& inputs) {
    std::vector<std::string> seen;
    for (const PackInput& in : inputs) {
        // Length is checked before normalising, so no name is silently cut short by Text192's
        // capacity.
        if (in.name.empty() || in.name.size() >= Text192::kCapacity)
            return usageError("entry name must be 1 to 191 characters: ", in.name.c_str());
        seen.push_back(normalised(in.name));
    }
    // After sorting, equal normalised names sit side by side, so adjacent_find catches any
    // duplicate; the normalised form is what the message shows.
    std::sort(seen.begin(), seen.end());
    auto dup = std::adjacent_find(seen.begin(), seen.end());
    if (dup != seen.end()) return usageError("two files give the same entry name: ", dup->c_str());
    return kPackExitOk;
}

int runCreate(int argc, char** argv) {
    if (argc < 1) return usageError("create needs an archive name");
    std::string archive = argv[0];
    bool store = false, hasPrefix = false;
    std::string prefix;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--store") == 0) {
            store = true;
        } else if (strcmp(argv[i], "--name-prefix") == 0) {
            if (i + 1 >= argc) return usageError("--name-prefix needs a value");
            prefix = argv[++i];
            hasPrefix = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return usageError("unknown option ", argv[i]);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty()) return usageError("create needs at least one FILE or DIR");

    std::vector<PackInput> inputs;
    for (const std::string& arg : args) {
        std::error_code ec;
        const std::string disk = diskPathOf(arg);
        // Existence is checked first so a missing input gets the system's "No such file" message
        // with the argument as typed.
        if (!fs::exists(disk, ec)) return systemFailure("cannot read ", arg, ENOENT);
        if (!collectInputs(arg, prefix, hasPrefix, inputs))
            return failure("cannot read ", arg + (fs::is_directory(disk, ec) ? ": cannot list the folder"
                                                                             : ": not a regular file"));
    }
    // Every name is checked before any file is read, so a name clash fails without reading large
    // inputs.
    int status = checkNames(inputs);
    if (status != kPackExitOk) return status;

    // payloads is sized once up front and each Dat1Input points into one of its vectors, so those
    // buffers must stay in place until dat1Build has run.
    std::vector<std::vector<uint8_t>> payloads(inputs.size());
    std::vector<Dat1Input> entries;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::vector<uint8_t> raw;
        if (int error = readWholeFile(inputs[i].path, raw))
            return systemFailure("cannot read ", inputs[i].path, error);
        if (raw.size() > size_t(INT32_MAX)) return failure("file too large for an archive: ", inputs[i].path);
        std::vector<uint8_t> packed;
        // The packed form is kept only when it is strictly smaller; a 100-byte file that packs to
        // 100 bytes, or whose packing fails, is stored as is.
        bool usePacked = !store && pakPack(raw.data(), raw.size(), packed) && packed.size() < raw.size();
        payloads[i] = usePacked ? std::move(packed) : std::move(raw);
        // The last field is the unpacked size: read back from the PAK1 block for packed entries,
        // the payload size for stored ones.
        entries.push_back({inputs[i].name.c_str(), usePacked ? kDat1Packed : kDat1Stored, payloads[i].data(),
                           payloads[i].size(),
                           uint32_t(usePacked ? pakUnpackedSize(payloads[i].data(), payloads[i].size())
                                              : payloads[i].size())});
    }
    std::vector<uint8_t> image;
    if (!dat1Build(entries, image)) return failure("archive would exceed 2 GiB: ", archive);
    // The image goes to ARCHIVE.part and is renamed over the archive only once fully written, so a
    // failed write never leaves a partly written archive under the real name; the .part file is
    // removed on failure.
    std::string temporary = archive + ".part";
    if (int error = writeWholeFile(temporary, image.data(), image.size())) {
        remove(temporary.c_str());
        return systemFailure("cannot write ", temporary, error);
    }
    if (rename(temporary.c_str(), archive.c_str()) != 0) {
        // errno is saved before remove, which can overwrite it.
        int error = errno;
        remove(temporary.c_str());
        return systemFailure("cannot write ", archive, error);
    }
    return kPackExitOk;
}

// ---- reading an archive ----

bool loadArchive(const std::string& path, std::vector<uint8_t>& image, int* exitCode) {
    // The whole archive is held in memory; the magic check rejects other files before any entry is
    // walked.
    if (int error = readWholeFile(path, image)) {
        *exitCode = systemFailure("cannot read archive ", path, error);
        return false;
    }
    if (!dat1HasMagic(image.data(), image.size())) {
        *exitCode = failure("not a DAT1 archive: ", path);
        return false;
    }
    return true;
}

// The entry's bytes, unpacked; false with a reason when they cannot be had.
bool entryContents(const Dat1Walk& walk, const Dat1Entry& e, std::vector<uint8_t>& out, const char** why) {
    size_t size = 0;
    const uint8_t* bytes = dat1EntryBytes(walk, e, &size);
    if (!bytes) {
        *why = "entry reaches outside the archive";
        return false;
    }
    if (e.method == kDat1Stored) {
        out.assign(bytes, bytes + size);
        return true;
    }
    if (e.method != kDat1Packed) {
        *why = "unknown packing method";
        return false;
    }
    uint32_t length = 0;
    // pakInspect yields the unpacked length so out can be sized before unpacking; either step
    // failing reports the block as damaged.
    if (pakInspect(bytes, size, &length) != kPakOk) {
        *why = "damaged PAK1 block";
        return false;
    }
    out.assign(length, 0);
    if (pakUnpack(bytes, size, out.data(), out.size()) != kPakOk) {
        *why = "damaged PAK1 block";
        return false;
    }
    return true;
}

const char* methodName(int32_t method) {
    if (method == kDat1Stored) return "stored";
    if (method == kDat1Packed) return "pak1";
    return "other";
}

struct ListLine {
    std::string name, method, size, packed;
};

int runList(int argc, char** argv) {
    if (argc != 1) return usageError("list takes exactly one archive");
    std::vector<uint8_t> image;
    int exitCode = kPackExitOk;
    if (!loadArchive(argv[0], image, &exitCode)) return exitCode;
    Dat1Walk walk = dat1Begin(image.data(), image.size());
    Dat1Entry e;
    int listed = 0;
    // The header row goes through the same width padding as the entries, so it lines up with them.
    std::vector<ListLine> lines = {{"name", "method", "size", "packed"}};
    while (dat1Next(walk, &e)) {
        ++listed;
        // A damaged record is reported with its offset and skipped; the remaining entries are
        // still listed.
        if (!e.readable) {
            exitCode = failure("damaged entry record at offset ", std::to_string(e.recordOffset));
            continue;
        }
        size_t bytes = 0;
        const uint8_t* data = dat1EntryBytes(walk, e, &bytes);
        long long size =
            e.method == kDat1Packed ? (long long)pakUnpackedSize(data, bytes) : (long long)e.storedLength;
        // Stored entries show their stored length; packed ones show e.reserved only when it is
        // non-negative and no larger than the bytes the entry holds, else "-". Example: reserved
        // 400 with 350 bytes prints "-".
        long long packed = e.method == kDat1Stored                            ? e.storedLength
                           : (e.reserved >= 0 && size_t(e.reserved) <= bytes) ? e.reserved
                                                                              : -1;
        lines.push_back({e.name.c_str(), methodName(e.method), std::to_string(size),
                         packed < 0 ? "-" : std::to_string(packed)});
    }
    // Columns line up on a terminal whatever the names hold: padding goes by
    // display width, not by bytes.
    size_t nameWidth = 0;
    for (const ListLine& l : lines) nameWidth = std::max(nameWidth, displayWidth(l.name));
    for (const ListLine& l : lines) {
        // "日本" is 6 bytes but 4 columns, so byte-based padding would push later columns two places
        // short.
        std::string padding(nameWidth - displayWidth(l.name), ' ');
        printf("%s%s  %-6s %12s %12s\n", l.name.c_str(), padding.c_str(), l.method.c_str(), l.size.c_str(),
               l.packed.c_str());
    }
    // Entries left over mean the walk stopped before the count the archive declares; the message
    // names how many records were read.
    if (walk.remainingEntries > 0)
        exitCode = failure("archive records end early after entry ", std::to_string(listed));
    return exitCode;
}

// The entry name as a path below the target folder, where the player reads
// it from disk: "\a" means "C:\a" and a drive is the current folder, so
// C:\Tamsilo\LW\particle.tga becomes Tamsilo/LW/particle.tga. Separators
// become '/', empty and "." components go; a name the player would read as an
// absolute Linux path (leading '/') or with a ".." component is refused so
// nothing lands outside the folder.
bool safeRelativePath(const char* name, std::string& out) {
    out.clear();
    std::string text = name;
    bool drive = text.size() >= 2 && text[1] == ':';
    if (drive) text.erase(0, 2);
    // Only a literal '/' at the start is refused; a leading backslash is the "\a" form meaning
    // "C:\a" and becomes "a".
    if (!drive && !text.empty() && text[0] == '/') return false;
    text = withSlashes(text);
    if (text.empty()) return false;
    size_t start = 0;
    // The `<=` lets the part after the last '/' be handled; "a//b" yields "a", "", "b", and the
    // empty part is skipped.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            // A colon in the first kept part is refused: "C:D:\a" loses "C:", then "D:" would come
            // first, so the name is refused.
            if (part.find(':') != std::string::npos && out.empty()) return false;
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    // A name that leaves nothing, such as "C:" or "./.", is refused.
    return !out.empty();
}

int runExtract(int argc, char** argv) {
    std::string target = ".";
    std::vector<std::string> names;
    std::string archive;
    // -C may come anywhere; the first other argument is the archive and the rest are entry names.
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "-C") == 0) {
            if (i + 1 >= argc) return usageError("-C needs a folder");
            target = argv[++i];
        } else if (archive.empty()) {
            archive = argv[i];
        } else {
            names.push_back(argv[i]);
        }
    }
    if (archive.empty()) return usageError("extract needs an archive name");

    std::vector<uint8_t> image;
    int exitCode = kPackExitOk;
    if (!loadArchive(archive, image, &exitCode)) return exitCode;
    std::vector<std::string> wanted;
    // Requested names are normalised the same way as entry names, so a name matches the entry the
    // create-time duplicate check would treat as the same.
    for (const std::string& n : names) wanted.push_back(normalised(n));
    std::vector<bool> found(wanted.size(), false);

    Dat1Walk walk = dat1Begin(image.data(), image.size());
    Dat1Entry e;
    while (dat1Next(walk, &e)) {
        if (!e.readable) {
            exitCode = failure("damaged entry record at offset ", std::to_string(e.recordOffset));
            continue;
        }
        if (!wanted.empty()) {
            auto it = std::find(wanted.begin(), wanted.end(), normalised(e.name.c_str()));
            if (it == wanted.end()) continue;
            found[size_t(it - wanted.begin())] = true;
        }
        std::string relative;
        // The safety check comes after the name filter, so an unsafe entry that was not asked for
        // is skipped without a message.
        if (!safeRelativePath(e.name.c_str(), relative)) {
            exitCode = failure("refusing unsafe entry name: ", e.name.c_str());
            continue;
        }
        std::vector<uint8_t> contents;
        const char* why = "";
        if (!entryContents(walk, e, contents, &why)) {
            exitCode = failure(why, std::string(": ") + e.name.c_str());
            continue;
        }
        fs::path out = fs::path(target) / relative;
        std::error_code ec;
        // A failure to create the folders is not reported here; it shows up as the write failing
        // on the next line.
        fs::create_directories(out.parent_path(), ec);
        if (int error = writeWholeFile(out.string(), contents.data(), contents.size()))
            exitCode = systemFailure("cannot write ", out.string(), error);
    }
    if (walk.remainingEntries > 0) exitCode = failure("archive records end early: ", archive);
    // Each requested name that matched no entry is reported by itself.
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!found[i]) exitCode = failure("no such entry: ", names[i]);
    return exitCode;
}

}  // namespace

int packToolRun(int argc, char** argv) {
    // With no command the usage text goes to standard error as a usage mistake; asked for with
    // --help it goes to standard output with success.
    if (argc < 2) {
        fputs(kUsage, stderr);
        return kPackExitUsage;
    }
    const char* command = argv[1];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(kUsage, stdout);
        return kPackExitOk;
    }
    // Each command receives only the arguments after its own name.
    if (strcmp(command, "create") == 0) return runCreate(argc - 2, argv + 2);
    if (strcmp(command, "list") == 0) return runList(argc - 2, argv + 2);
    if (strcmp(command, "extract") == 0) return runExtract(argc - 2, argv + 2);
    return usageError("unknown command ", command);
}
