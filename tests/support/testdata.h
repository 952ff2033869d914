// Where the real files of ../shared/testdata live; tests that read them skip
// with a clear message when the folder is absent.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

inline std::string testdataPath(const std::string& relative) {
    return std::string(ZELVOR_TESTDATA) + "/" + relative;
}

inline bool testdataPresent() {
    struct stat st;
    return stat(ZELVOR_TESTDATA, &st) == 0 && S_ISDIR(st.st_mode);
}

#define SKIP_WITHOUT_TESTDATA()                                                        \
    do {                                                                               \
        if (!testdataPresent()) GTEST_SKIP() << "shared test data not found at " ZELVOR_TESTDATA; \
    } while (0)
