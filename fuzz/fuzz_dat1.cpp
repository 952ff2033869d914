// DAT1 archives: the entry walk over an image in memory, then the same image
// opened as the player's archive and searched by loadFile, which copies
// stored entries and unpacks PAK1 ones. Every handed-out block is read whole.
#include "fuzz_common.h"

namespace {

constexpr size_t kMaxNamesTried = 16;

void walkInMemory(const uint8_t* data, size_t size, std::vector<std::string>& names) {
    Dat1Walk walk = dat1Begin(data, size);
    Dat1Entry entry;
    while (dat1Next(walk, &entry)) {
        if (!entry.readable) continue;
        size_t length = 0;
        const uint8_t* bytes = dat1EntryBytes(walk, entry, &length);
        if (bytes) fuzz::touch(bytes, length);
        if (names.size() < kMaxNamesTried) names.push_back(entry.name.c_str());
    }
}

void loadThroughArchive(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    std::string path = fuzz::writeTemp("archive.zlv", data, size);
    Archive archive;
    if (openArchive(&archive, path.c_str()) != kOk) return;
    FileSource source;
    source.archive = &archive;
    std::vector<std::string> tried = names;
    tried.push_back("DATAS\\1.lws");
    tried.push_back("\\DATAS\\1.lws");
    tried.push_back("C:\\missing.tga");
    for (const std::string& name : tried) {
        FileBuffer file{};
        if (loadFile(&file, name.c_str(), &source) == kOk && file.data) fuzz::touch(file.data, size_t(file.size));
        freeFileBuffer(&file);
        uint8_t* bytes = nullptr;
        int length = 0;
        if (archiveGet(&archive, name.c_str(), &bytes, &length) == kOk && bytes)
            fuzz::touch(bytes, size_t(length));
        trackedFree(bytes);
    }
    closeArchive(&archive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    walkInMemory(data, size, names);
    loadThroughArchive(data, size, names);
    fuzz::finishInput();
    return 0;
}
