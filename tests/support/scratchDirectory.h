#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

// A fixture whose every test gets an empty directory of its own, named after the test, removed
// again when the test ends.
class ScratchDirectory : public testing::Test {
  protected:
    explicit ScratchDirectory(std::string prefix) : prefix(std::move(prefix)) {}

    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(testing::TempDir()) / (prefix + test->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;

  private:
    std::string prefix;
};
