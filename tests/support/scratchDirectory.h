#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

// A fixture whose every test gets an empty directory of its own, named after the test and the
// process (a suite may run again beside itself, as on each vector path), removed again when the
// test ends.
class ScratchDirectory : public testing::Test {
  protected:
    explicit ScratchDirectory(std::string prefix) : prefix(std::move(prefix)) {}

    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(testing::TempDir()) /
              (prefix + test->name() + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;

  private:
    std::string prefix;
};
