// The load options the player builds from the run's settings (the look set
// with setRenderSettings, --keep-going set with setKeepGoing), for tests that
// choose those settings as the command line would.
#pragma once

#include "base/keep_going.h"
#include "base/render_settings.h"
#include "object/mesh.h"

inline LoadOptions runLoadOptions(Report* report = nullptr) {
    LoadOptions options;
    options.render = renderSettings();
    options.keepGoing = keepGoing();
    options.report = report;
    return options;
}
