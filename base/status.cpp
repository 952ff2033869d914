// The one table of what each status code says.
#include "base/status.h"

// Maps a status code to a fixed phrase with a switch that has one case per named failure. Each
// case returns a string literal, so the pointer stays valid for the whole run and is never null.
// For example, statusText(kErrSceneCutBlock), which is -32, gives "the file ends inside a motion
// or envelope block".
const char* statusText(int status) {
    switch (status) {
        case kErrGeneral:
            return "the operation failed";
        case kErrMissing:
            return "a needed argument or record is missing";
        case kErrOpen:
            return "a file cannot be opened or loaded";
        case kErrWrite:
            return "a file cannot be written";
        case kErrMemory:
            return "out of memory";
        case kErrNotInArchive:
            return "a file is not in the open archive";
        case kErrNotDat1:
            return "the archive is not a DAT1 archive";
        case kErrNoEntry:
            return "no such archive entry";
        case kErrBadValue:
            return "a value outside what is accepted";
        case kErrNotStarted:
            return "not set up first";
        case kErrListFull:
            return "the list is full";
        case kErrBusy:
            return "every voice or channel is in use";
        case kErrUnsupportedPicture:
            return "a picture of a kind that is not read";
        case kErrMorphTarget:
            return "the mesh is a morph target";
        case kErrUnknownHandle:
            return "an unknown handle";
        case kErrSceneUnreadable:
            return "the scene file cannot be read";
        case kErrObjectUnreadable:
            return "the object file cannot be read";
        case kErrLayers:
            return "an object of several layers";
        case kErrImage:
            return "a picture of the object cannot be read";
        case kErrNotLwo2:
            return "not an object file that is read";
        case kErrNoPolygons:
            return "an object without polygons to draw";
        case kErrTooLong:
            return "a name longer than its field";
        case kErrNoCamera:
            return "the scene has no camera";
        // The codes from here on say why a scene was refused. The Report line that carries one of
        // them gives the place in its fileLine, so these texts name only the fault.
        case kErrSceneTooManyItems:
            return "more items than a scene holds";
        case kErrSceneKeyCount:
            return "an envelope with more keys than the file holds";
        case kErrSceneCutBlock:
            return "the file ends inside a motion or envelope block";
        case kErrSceneChannelCount:
            return "a motion with a channel count outside 1 to 10";
        case kErrSceneReference:
            return "a parent or morph target that is not in the scene";
        case kErrSceneParentChain:
            return "a parent chain that loops or is too long";
        case kErrSceneObjectLine:
            return "an object line that names no file";
        case kErrSceneObject:
            return "an object that cannot be loaded";
        case kErrSceneNothingToPlay:
            return "every object was left out";
        case kErrSceneDefaultItem:
            return "the default camera or light cannot be added";
        // Reached by kOk, which has no case, and by any number that names no code, such as -24 or
        // 5. The empty text lets a caller print the result without checking the code first.
        default:
            return "";
    }
}
