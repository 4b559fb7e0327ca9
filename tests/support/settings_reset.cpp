// See settings_reset.h.
#include "support/settings_reset.h"

#include <cstring>
#include <string>
#include <vector>

#include "game/settings.h"

namespace {

// Takes a byte copy of the settings on the first call of settings_restore_defaults and writes it
// back on each later call. The catalogue walk hands each record to keep(), which stores its
// address and bytes in a list that lives as long as the process. The records must therefore stay
// at the same addresses.
struct saved_record {
  void* record;
  std::string bytes;  // the record(s) themselves
  char* text;         // a text field's buffer, or null
  std::string text_bytes;
};

std::vector<saved_record>& saved() {
  static std::vector<saved_record> records;
  return records;
}

size_t record_size(setting_kind kind) {
  switch (kind) {
    case setting_kind_int: return sizeof(int);
    case setting_kind_number: return sizeof(widget_slider);
    case setting_kind_choice: return sizeof(widget_choice);
    case setting_kind_text: return sizeof(widget_text_field);
    case setting_kind_binding: return sizeof(control_binding);
    case setting_kind_history: return server_history_size;
  }
  return 0;
}

void keep(void* record, size_t size, char* text = nullptr, size_t text_size = 0) {
  saved_record r;
  r.record = record;
  r.bytes.assign((const char*)record, size);
  r.text = text;
  if (text) r.text_bytes.assign(text, text_size);
  saved().push_back(r);
}

}  // namespace

void settings_restore_defaults() {
  // An empty list marks the first call, which only stores values and changes no setting.
  if (saved().empty()) {
    for (int i = 0; i < settings_catalogue_count; i++) {
      const setting_entry& e = settings_catalogue[i];
      if (e.kind == setting_kind_text) {
        widget_text_field* f = (widget_text_field*)e.record;
        // The text is kept apart from the record, with one byte more than max_len for the
        // terminator.
        keep(f, sizeof *f, f->text, (size_t)f->max_len + 1);
      } else {
        keep(e.record, record_size(e.kind) * (size_t)e.count);
      }
    }
    keep(&setting_track, sizeof setting_track);
    return;
  }
  for (const saved_record& r : saved()) {
    memcpy(r.record, r.bytes.data(), r.bytes.size());
    // Goes to the buffer address noted at the first call, whatever the field has pointed at since.
    if (r.text) memcpy(r.text, r.text_bytes.data(), r.text_bytes.size());
  }
}
