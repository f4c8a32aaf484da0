// SPDX-License-Identifier: GPL-2.0-or-later
// The host's files as the machine reaches them: the port trace it writes and the host's standard
// output that DOS writes to. The host side installs an implementation (host/posix_files.h on
// POSIX) before it powers the machine on; one for another system needs no change in pc/.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pc {

// A file of the host's that the machine writes to.
class host_output {
 public:
  virtual ~host_output() = default;
  // The bytes, in order; false when the host took only part of them (or none).
  virtual bool write(std::string_view bytes) = 0;
};

class host_files {
 public:
  virtual ~host_files() = default;
  // A record of the machine's by a name the user gave (the port trace, which holds the line's
  // traffic, a password among it): only a regular file, never reached through a symbolic link,
  // emptied (or created), and readable by its owner alone; each line written reaches the file
  // at once. Nothing is emptied or changed before the name is known to be a regular file. An
  // empty pointer, with the reason in why ("a symbolic link", "not a regular file", or the
  // host's message), when it cannot be.
  virtual std::unique_ptr<host_output> create_private_record(const std::string& path, std::string& why) = 0;
  // The host's standard output (where DOS's standard output goes when the host shows it).
  virtual host_output& standard_output() = 0;
};

// Installs the host's files (nullptr: none) and returns the ones it replaces. They outlive
// every machine that uses them.
host_files* install_host_files(host_files* files);

namespace detail {
// The installed files; throws std::logic_error when the host installed none.
host_files& installed_host_files();
}  // namespace detail

}  // namespace pc
