// The protocol parsers: the input is one datagram handed to every server-message
// parser, its records and payloads parsed further as the client would.
#include <cstdint>

#include "fuzz_support.h"
#include "net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p, size_t size) {
  if (size > 4096) return 0;
  const int n = (int)size;
  int a, b, c, count;
  proto_min_length(n ? p[0] : 0);
  proto_parse_accepted(p, n, &a, &b, &c);
  race_announcement race;
  proto_parse_race(p, n, &race);
  rider_info r;
  proto_parse_rider_info(p, n, &a, &b, &r);
  proto_parse_your_slot(p, n, &a, &b, &r);
  proto_parse_rider_info_text(p, n, &r);
  proto_parse_tick(p, n, &a, &b, &c);
  if (proto_parse_states(p, n, &a, &b, &c, &count)) {
    state_record record;
    // The count is the sender's word: the records present end the walk, as in the client.
    for (int i = 0; i < count && proto_parse_state_record(p, n, i, &record); i++) {
    }
  }
  proto_parse_new_race(p, n, &a);
  const uint8_t* payload = nullptr;
  int length = 0;
  if (proto_parse_reliable(p, n, &a, &b, &payload, &length)) {
    gate_event events[40];
    proto_parse_gate_events(payload, length, &a, &count, events, 40);
    proto_parse_rider_info_text(payload, length, &r);
  }
  proto_parse_reliable_ack(p, n, &a);
  gate_event events[8];
  proto_parse_gate_events(p, n, &a, &count, events, 8);
  return 0;
}
