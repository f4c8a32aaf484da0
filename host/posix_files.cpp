// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/regular_file.h"
#include "pc/host_files.h"

namespace host {

namespace {

// A stream, line-buffered so that each line reaches the file as it is written.
class line_buffered_file final : public pc::host_output {
 public:
  explicit line_buffered_file(std::FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IOLBF, 0); }
  ~line_buffered_file() override { std::fclose(f_); }
  line_buffered_file(const line_buffered_file&) = delete;
  line_buffered_file& operator=(const line_buffered_file&) = delete;
  bool write(std::string_view bytes) override { return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size(); }

 private:
  std::FILE* f_;
};

// The process's standard output, written directly: what DOS writes is out before the next call.
class process_stdout final : public pc::host_output {
 public:
  bool write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
};

class posix_files final : public pc::host_files {
 public:
  std::unique_ptr<pc::host_output> create_private_record(const std::string& path, std::string& why) override {
    // Opened without truncation; emptied and made the owner's once it is known to be a regular
    // file reached by no link.
    int fd = open_regular_file(path, O_WRONLY | O_CREAT, 0600, why);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
      why = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<line_buffered_file>(f);
  }
  pc::host_output& standard_output() override { return out_; }

 private:
  process_stdout out_;
};

}  // namespace

void install_posix_files() {
  static posix_files files;
  pc::install_host_files(&files);
}

}  // namespace host
