// A fresh folder under /tmp for a test to work in: scene files name their
// objects and pictures relative to the working folder, so the test enters it
// and leaves it again, and everything written there goes with it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class WorkFolder {
  public:
    // Makes /tmp/PREFIX-XXXXXX and works in it.
    ::testing::AssertionResult enter(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(&pattern[0])) return ::testing::AssertionFailure() << "cannot make " << pattern;
        char home[4096];
        if (!getcwd(home, sizeof home)) return ::testing::AssertionFailure() << "no working folder";
        if (chdir(pattern.c_str()) != 0) return ::testing::AssertionFailure() << "cannot enter " << pattern;
        path_ = pattern;
        home_ = home;
        return ::testing::AssertionSuccess();
    }
    // Back to where the test started, the folder removed.
    void leave() {
        if (path_.empty()) return;
        EXPECT_EQ(chdir(home_.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }
    // `name` relative to the folder.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string home_;
};
