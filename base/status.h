// Status codes shared by every operation: 0 success, negative failures. They
// sit in base/ because every folder, the platform layer included, returns them.
// Callers compare against these names, never against the numbers.
#pragma once

enum StatusCode : int {
    kOk = 0,
    kErrGeneral = -1,       // general failure or nothing to do
    kErrMissing = -2,       // missing argument or record
    kErrOpen = -3,          // file cannot be opened or loaded
    kErrWrite = -4,         // file cannot be written
    kErrMemory = -5,        // out of memory
    kErrNotInArchive = -6,  // file not in the open archive
    kErrNotDat1 = -7,       // archive is not DAT1
    kErrNoEntry = -8,       // no such archive entry
    kErrBadValue = -9,      // an argument outside what the call accepts (a rate, a size, a channel)
    kErrNotStarted = -10,   // the layer was not set up first
    kErrListFull = -11,     // list full
    kErrBusy = -12,         // every voice or channel is in use
    kErrUnsupportedPicture = -13,
    kErrMorphTarget = -14,     // mesh is a morph target
    kErrUnknownHandle = -15,   // a handle the layer never gave out, or already released
    kErrSceneUnreadable = -16,
    kErrObjectUnreadable = -17,
    kErrLayers = -18,  // object with more than one layer
    kErrImage = -19,   // an object's image failed to load
    kErrNotLwo2 = -20,
    kErrNoPolygons = -21,
    kErrTooLong = -22,   // a name or path longer than its field holds
    kErrNoCamera = -23,  // a scene without a camera to look through
    // Why a scene was refused; its Report line says where.
    kErrSceneTooManyItems = -30,   // more items or meshes than the scene's tables hold
    kErrSceneKeyCount = -31,       // an envelope's key count the rest of the file cannot hold
    kErrSceneCutBlock = -32,       // the file ends inside a motion or envelope block
    kErrSceneChannelCount = -33,   // a motion block of a channel count outside 1 to 10
    kErrSceneReference = -34,      // a parent or morph target that is not in the scene
    kErrSceneParentChain = -35,    // a parent chain that loops or passes the longest kept
    kErrSceneObjectLine = -36,     // an object line that names no file
    kErrSceneObject = -37,         // an object that cannot be loaded
    kErrSceneNothingToPlay = -38,  // every object was left out (--keep-going)
    kErrSceneDefaultItem = -39,    // the default camera or light could not be added
};

// What a status says, in a few words ("the file ends inside a motion or
// envelope block"); "" for kOk and for a number that is none of the above.
const char* statusText(int status);
