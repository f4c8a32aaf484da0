// SPDX-License-Identifier: GPL-2.0-or-later
// The Telnet and Com Port Control reader against any bytes a server might send, cut into
// reads anywhere. Two checks: raw input never breaks the reader's promises (events in data
// order, bounded subnegotiations, every Com Port message either decoded or refused, modem
// steps ending on the state notified); and a stream built by the writer from the input's
// items reads back as exactly those items, however it is cut.
//
// Input: one byte of read length, then the stream. The same bytes, read as items (a tag byte
// and its operands), give the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/rfc2217_codec.h"
#include "host/telnet_codec.h"

namespace {

using namespace host;

void check(bool ok) {
  if (!ok) std::abort();
}

// Feeds in reads of at most chunk bytes, with event positions made absolute.
void read_all(std::string_view in, size_t chunk, bool binary, std::string& data, std::vector<telnet_event>& events) {
  telnet_reader reader;
  for (size_t pos = 0; pos < in.size(); pos += chunk) {
    const size_t start = data.size();
    std::vector<telnet_event> got;
    reader.feed(in.substr(pos, chunk), binary, data, got);
    for (auto& e : got) {
      check(e.at <= data.size() - start);
      e.at += start;
      events.push_back(e);
    }
  }
}

void raw_input(std::string_view in, size_t chunk) {
  std::string data;
  std::vector<telnet_event> events;
  read_all(in, chunk, (chunk & 1) != 0, data, events);
  size_t last = 0;
  for (const auto& e : events) {
    check(e.at >= last && e.at <= data.size());
    last = e.at;
    check(e.payload.size() <= telnet::subnegotiation_limit);
    if (e.command != telnet::sb || e.option != telnet::com_port) continue;
    auto c = rfc2217_decode(e.payload);
    if (!c) continue;
    (void)rfc2217_describe(uint8_t(c->code % rfc2217::server_offset), c->value);
    if (c->code == rfc2217::notify_modemstate + rfc2217::server_offset) {
      auto steps = rfc2217_modem_steps({}, uint8_t(c->value));
      check(!steps.empty() && steps.size() <= 2);
      const auto& now = steps.back();
      check(now.dcd == bool(c->value & rfc2217::ms_dcd) && now.cts == bool(c->value & rfc2217::ms_cts));
    }
  }
}

void round_trip(std::string_view in, size_t chunk) {
  std::string stream, want_data;
  std::vector<telnet_event> want_events;
  for (size_t i = 0; i + 1 < in.size();) {
    const uint8_t tag = uint8_t(in[i]), a = uint8_t(in[i + 1]);
    i += 2;
    switch (tag % 3) {
      case 0:
        telnet_put(a, true, stream);
        want_data.push_back(char(a));
        break;
      case 1: {
        const uint8_t verb = uint8_t(telnet::will + a % 4);
        stream += telnet_negotiation(verb, tag);
        want_events.push_back({verb, tag, "", want_data.size()});
        break;
      }
      case 2: {
        std::string payload(in.substr(i, a % 16));
        i += payload.size();
        stream += telnet_subnegotiation(telnet::com_port, payload);
        want_events.push_back({telnet::sb, telnet::com_port, payload, want_data.size()});
        break;
      }
    }
  }
  std::string data;
  std::vector<telnet_event> events;
  read_all(stream, chunk, true, data, events);
  check(data == want_data);
  check(events == want_events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = size_t(bytes[0] % 32) + 1;
  std::string_view in(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  raw_input(in, chunk);
  round_trip(in, chunk);
  return 0;
}
