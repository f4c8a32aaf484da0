// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/ports_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/printable.h"
#include "host/regular_file.h"

#ifndef KIRSA_SYSTEM_PORTS_FILE
#define KIRSA_SYSTEM_PORTS_FILE "/etc/kirsa/ports"
#endif

namespace host {

namespace {

// A ports file is a few lines; anything larger is not one.
constexpr size_t ports_file_max = 64 * 1024;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Control characters (a tab aside) mean the file is not text: a mapping never holds one.
bool is_text(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return false;
  return true;
}

// 1..4 for "COM1".."COM4", 0 otherwise.
int port_of(std::string_view key) {
  if (key.size() == 4 && key.starts_with("COM") && key[3] >= '1' && key[3] <= '0' + com_ports) return key[3] - '0';
  return 0;
}

bool refuse(const std::string& path, int line, const std::string& why, std::string& error) {
  error = path + ":" + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

bool ports_file_parse(std::string_view text, const std::string& path, ports_file_values& out, std::string& error) {
  out = {};
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    if (!is_text(raw)) return refuse(path, number, "not text (a control character)", error);
    std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return refuse(path, number, "expected COMn=MAPPING", error);
    std::string_view key = trimmed(line.substr(0, eq));
    int n = port_of(key);
    if (n == 0)
      return refuse(path, number, "\"" + std::string(key) + "\" is not a port: COM1 to COM4 only", error);
    if (out.line[size_t(n - 1)] != 0)
      return refuse(path, number,
                    std::string(key) + " is set on line " + std::to_string(out.line[size_t(n - 1)]) + " already",
                    error);
    std::string value(trimmed(line.substr(eq + 1)));
    com_setting setting = com_parse(n, value.c_str());
    if (setting.kind == com_kind::invalid) return refuse(path, number, setting.problem, error);
    out.value[size_t(n - 1)] = value;
    out.line[size_t(n - 1)] = number;
  }
  return true;
}

bool ports_file_read(const std::string& path, ports_file_values& out, std::string& error) {
  out = {};
  // Looked at before the open, so that a device by the name is never opened.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  std::string why;
  int fd = host::open_regular_file(path, O_RDONLY, 0, why, host::file_links::follow);
  if (fd < 0) {
    error = path + ": " + why;
    return false;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buf, size_t(got));
    if (text.size() > ports_file_max) {
      ::close(fd);
      error = path + ": larger than " + std::to_string(ports_file_max / 1024) + " KiB: not a ports file";
      return false;
    }
  }
  ::close(fd);
  return ports_file_parse(text, path, out, error);
}

std::vector<std::string> ports_files() {
  std::vector<std::string> files;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directories require.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/')
    files.push_back(std::string(config) + "/kirsa/ports");
  else if (home && home[0] == '/')
    files.push_back(std::string(home) + "/.config/kirsa/ports");
  files.push_back(KIRSA_SYSTEM_PORTS_FILE);
  return files;
}

bool com_choose(const std::vector<std::string>& files, com_choices& out, std::string& error) {
  out = {};
  std::array<bool, com_ports> chosen{};
  for (int n = 1; n <= com_ports; ++n) {
    std::string variable = "COM" + std::to_string(n);
    if (const char* value = std::getenv(variable.c_str())) {
      out[size_t(n - 1)] = {com_parse(n, value), {com_source::from::environment, "", 0}};
      chosen[size_t(n - 1)] = true;
    }
  }
  for (const std::string& file : files) {
    if (std::all_of(chosen.begin(), chosen.end(), [](bool c) { return c; })) break;
    ports_file_values values;
    if (!ports_file_read(file, values, error)) return false;
    for (size_t i = 0; i < size_t(com_ports); ++i) {
      if (chosen[i] || !values.value[i]) continue;
      out[i] = {com_parse(int(i + 1), values.value[i]->c_str()), {com_source::from::file, file, values.line[i]}};
      chosen[i] = true;
    }
  }
  for (size_t i = 0; i < size_t(com_ports); ++i)
    if (!chosen[i]) out[i] = {com_parse(int(i + 1), nullptr), {}};
  return true;
}

std::string com_source_text(const com_source& source) {
  switch (source.kind) {
    case com_source::from::environment: return "environment";
    case com_source::from::file: return source.file + ", line " + std::to_string(source.line);
    case com_source::from::unset: return "unset";
  }
  return "";
}

std::string com_choice_text(int n, const com_choice& c) {
  // The environment's value and a file's name may hold anything: shown escaped.
  std::string out = printable(com_describe(n, c.setting));
  if (c.source.kind != com_source::from::unset) out += " (" + printable(com_source_text(c.source)) + ")";
  return out;
}

std::string com_choices_text(const com_choices& choices) {
  std::string out;
  for (int n = 1; n <= com_ports; ++n) out += com_choice_text(n, choices[size_t(n - 1)]) + "\n";
  return out;
}

}  // namespace host
