// SPDX-License-Identifier: GPL-2.0-or-later
// The machine on a host of the test's own: DOS's standard output, the port trace and the BIOS's
// calendar reach whatever files and calendar the host installs, with nothing of this system's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/host_calendar.h"
#include "pc/host_files.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/trace.h"
#include "tests/support/machine_fixture.h"

namespace {

// A file that lives in the test: what was written, and whether the machine let it go.
struct kept_file {
  std::string text;
  bool closed = false;
};

class kept_output final : public pc::host_output {
 public:
  explicit kept_output(std::shared_ptr<kept_file> file) : file_(std::move(file)) {}
  ~kept_output() override { file_->closed = true; }
  bool write(std::string_view bytes) override {
    file_->text.append(bytes);
    return true;
  }

 private:
  std::shared_ptr<kept_file> file_;
};

class kept_files final : public pc::host_files {
 public:
  std::unique_ptr<pc::host_output> create_private_record(const std::string& path, std::string& why) override {
    if (!refusal.empty()) {
      why = refusal;
      return nullptr;
    }
    auto file = std::make_shared<kept_file>();
    records[path] = file;
    return std::make_unique<kept_output>(file);
  }
  pc::host_output& standard_output() override { return out_; }

  std::string refusal;  // the answer to every record asked for, when not empty
  std::map<std::string, std::shared_ptr<kept_file>> records;
  std::shared_ptr<kept_file> out = std::make_shared<kept_file>();

 private:
  kept_output out_{out};
};

class fixed_calendar final : public pc::host_calendar {
 public:
  int64_t local_seconds_now() override { return seconds; }
  int64_t seconds = 0;
};

// 2031-07-04 13:45:30, local.
constexpr int64_t independence_day = 1940939130;

class own_host : public ::testing::Test {
 protected:
  void SetUp() override {
    files_before_ = pc::install_host_files(&files);
    calendar_before_ = pc::install_host_calendar(&calendar);
  }
  void TearDown() override {
    pc::power_off();
    pc::install_host_files(files_before_);
    pc::install_host_calendar(calendar_before_);
  }
  void power_on(const std::string& trace_path = {}) {
    auto config = test::virtual_machine();
    config.trace_path = trace_path;
    pc::power_on(config);
  }

  kept_files files;
  fixed_calendar calendar;

 private:
  pc::host_files* files_before_ = nullptr;
  pc::host_calendar* calendar_before_ = nullptr;
};

TEST_F(own_host, dos_standard_output_goes_to_the_hosts_in_order) {
  power_on();
  pc::set_stdout_mode(pc::stdout_mode::host);
  pc::dos_write_stdout("first\n");
  pc::dos_printf("%s %d\n", "second", 2);
  EXPECT_EQ(files.out->text, "first\nsecond 2\n");
  EXPECT_EQ(pc::captured_stdout(), "");
}

TEST_F(own_host, the_port_trace_is_the_hosts_private_record_closed_at_power_off) {
  power_on("name/the/user/gave");
  ASSERT_TRUE(pc::tracing());
  ASSERT_EQ(files.records.size(), 1u);
  auto trace = files.records.at("name/the/user/gave");
  pc::outp(0x21, 0xEF);
  pc::dos_set_vector(0x0C, [] {});
  pc::trace_note(pc::now_us(), "the server said yes");
  EXPECT_FALSE(trace->closed);
  pc::power_off();
  EXPECT_TRUE(trace->closed);
  EXPECT_EQ(trace->text, "0 out 21 ef\n0 setvec c\n0 note the server said yes\n");
}

TEST_F(own_host, a_record_the_host_refuses_is_no_trace_with_the_hosts_reason) {
  files.refusal = "the disk is read-only";
  power_on("trace");
  EXPECT_FALSE(pc::tracing());
  EXPECT_EQ(pc::trace_error(), "the disk is read-only");
}

TEST_F(own_host, the_calendar_starts_from_the_hosts_local_time) {
  calendar.seconds = independence_day;
  auto config = test::virtual_machine();
  config.calendar_start_s = -1;
  pc::power_on(config);
  pc::dos_date d = pc::dos_get_date();
  EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}), std::vector<int>({2031, 7, 4}));
  // The BIOS counts whole ticks of 65536/1193182 s: the time of day is at most one tick short.
  pc::dos_time t = pc::dos_get_time();
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  const int hundredths = t.second * 100 + t.hundredths;
  EXPECT_LE(hundredths, 3000);
  EXPECT_GT(hundredths, 3000 - 6);
}

// A machine whose host has installed nothing says so rather than guess.
TEST(no_host, a_machine_without_a_calendar_or_files_is_refused_clearly) {
  pc::host_files* files = pc::install_host_files(nullptr);
  pc::host_calendar* calendar = pc::install_host_calendar(nullptr);
  auto config = test::virtual_machine();
  config.calendar_start_s = -1;
  EXPECT_THROW(pc::power_on(config), std::logic_error);
  pc::power_off();
  config.calendar_start_s = test::test_calendar_start;
  config.trace_path = "trace";
  EXPECT_THROW(pc::power_on(config), std::logic_error);
  pc::power_off();
  pc::install_host_files(files);
  pc::install_host_calendar(calendar);
}

}  // namespace
