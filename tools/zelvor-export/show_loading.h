// The show an export is made of, loaded by the player's own loaders exactly
// as `zelvor --lightwave` loads it: the archive (the one named, loose files,
// or the default show's), the content directory, --keep-going, every object
// and scene generation. Everything the loaders need is set up here and
// nowhere else in the tool.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "object/load_context.h"
#include "tools/zelvor-export/gltf_export.h"

struct ShowRequest {
    std::vector<std::string> files;  // scenes (or objects); empty: the default show
    bool archiveGiven = false;
    std::string archive;  // empty with archiveGiven: loose files only
    std::string content;
    bool keepGoing = false;
    bool musicGiven = false;
    std::string music;  // empty with musicGiven: no music
};

struct LoadedShow {
    // The archive, codecs and pictures the scenes were loaded with; the music
    // is read through the same files.
    std::unique_ptr<LoadSession> session;
    std::vector<ExportScene> scenes;  // in show order, every one loaded
    std::vector<std::unique_ptr<Scene>> owned;
    PictureFiles pictures;
    std::string music;  // the music file to play, empty for none
    bool musicOptional = false;  // a missing file is no problem (the user's own scenes)
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

// 0 when every scene loaded; otherwise 1, with the loaders' reasons in
// `problems` (one line each, as the player logs them).
int loadShow(const ShowRequest& request, LoadedShow* show);
// Frees the scenes and closes the archive; the loaders are left as a program
// start finds them.
void releaseShow(LoadedShow* show);

// The show's music mixed by the player's sound layer, as `zelvor --render
// --audio` records it: `seconds` of 44.1 kHz stereo from the music's start,
// as an Ogg Vorbis file. Empty when the music cannot be played (`problem`
// says why, unless the music was optional). `named`: the user named the file,
// which is then read from the disk first, as the player does.
std::vector<uint8_t> mixMusicOgg(const LoadedShow& show, bool named, double seconds, std::string* problem);
