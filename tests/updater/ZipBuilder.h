#pragma once
// Builds zip archives for the tests, hostile ones included: any entry name,
// links, device entries and any Unix mode.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace vel::test {

class ZipBuilder {
 public:
  ZipBuilder& File(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    entries_.push_back({name, bytes, static_cast<std::uint32_t>(S_IFREG | mode)});
    return *this;
  }
  ZipBuilder& Symlink(const std::string& name, const std::string& target) {
    entries_.push_back({name, target, static_cast<std::uint32_t>(S_IFLNK | 0777)});
    return *this;
  }
  // An entry with any file type and mode bits (a device, a pipe ...).
  ZipBuilder& Special(const std::string& name, mode_t fullMode) {
    entries_.push_back({name, "", static_cast<std::uint32_t>(fullMode)});
    return *this;
  }

  void Write(const std::string& path) const {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw std::runtime_error("zip_open failed for " + path);
    for (const auto& e : entries_) {
      zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
      const zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(src);
        zip_discard(za);
        throw std::runtime_error("zip_file_add failed for " + e.name);
      }
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    if (zip_close(za) != 0) {
      zip_discard(za);
      throw std::runtime_error("zip_close failed for " + path);
    }
  }

 private:
  struct Entry {
    std::string name, bytes;
    std::uint32_t mode;
  };
  std::vector<Entry> entries_;
};

}  // namespace vel::test
