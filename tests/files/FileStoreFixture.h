/*
 * Gives each test two empty storage folders and direct access to the files in them. The folders
 * are configured in the constructor, so they are in force before a derived SetUp calls Start().
 */
#pragma once

#include "files/FileManager.h"
#include "tests/support/AppFixture.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace filestest {

// The app on its test scenes with empty storage folders of its own.
class FileStoreFixture : public apptest::AppFixture {
protected:
    FileStoreFixture() {
        // The process id keeps test runs in parallel processes out of each other's folders.
        data_ = std::filesystem::path(testing::TempDir()) /
                ("store-data-" + std::to_string(::getpid()));
        cache_ = std::filesystem::path(testing::TempDir()) /
                 ("store-cache-" + std::to_string(::getpid()));
        std::filesystem::remove_all(data_);
        std::filesystem::remove_all(cache_);
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(cache_);
        ContentManager::Configure(data_.string(), cache_.string());
    }
    ~FileStoreFixture() override {
        // The app ends before its folders are deleted beneath it.
        engine_.reset();
        // Errors are dropped because an exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(data_, ignored);
        std::filesystem::remove_all(cache_, ignored);
    }
    FileManager& Files() { return *AppManager::GetInstance()->GetFileManager(); }
    std::string Bytes(const std::filesystem::path& file) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void Put(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path data_;
    std::filesystem::path cache_;
};

} // namespace filestest
