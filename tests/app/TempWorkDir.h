// A fresh working directory with a data folder for one test; the previous one is restored after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempWorkDir : public testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        char pattern[] = "/tmp/globe-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directory(dir / "data");
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    void writeFile(const std::string& relative, const std::string& bytes) {
        std::ofstream out(dir / relative, std::ios::binary);
        out << bytes;
    }

    std::filesystem::path previous;
    std::filesystem::path dir;
};
