// A fresh temporary folder for one test, removed afterwards, with helpers to
// write plain and signed files into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace hs::test {

// The library checksum, written out byte by byte as the reference.
inline std::uint32_t ReferenceChecksum(const std::string& bytes) {
    std::uint32_t h = 0;
    for (unsigned char b : bytes) h = ((h << 5) | (h >> 27)) ^ b;
    return h;
}

inline std::string LittleEndian32(std::uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("hscore-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to the relative path `name`, creating its folders.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    // Writes `bytes` and a valid companion NAME.crc.
    std::string WriteSigned(const std::string& name, const std::string& bytes) const {
        Write(name + ".crc", LittleEndian32(ReferenceChecksum(bytes)));
        return Write(name, bytes);
    }

private:
    std::filesystem::path path_;
};

// Makes a folder the current one for the lifetime of the object.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(previous_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace hs::test
