// Status codes shared by every operation: 0 success, negative failures. They
// sit in base/ because every folder, the platform layer included, returns them.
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
    kErrListFull = -11,     // list full
    kErrUnsupportedPicture = -13,
    kErrMorphTarget = -14,  // mesh is a morph target
    kErrSceneUnreadable = -16,
    kErrObjectUnreadable = -17,
    kErrLayers = -18,  // object with more than one layer
    kErrImage = -19,   // an object's image failed to load
    kErrNotLwo2 = -20,
    kErrNoPolygons = -21,
};
