// The game's own scanf over a stream, and printf into one. stream_scanf reads one
// byte at a time through the stream's pushback byte, so it works the same on plain
// files, archive members and gzip data, and leaves at most one byte of look-ahead
// for the next read. Every text reader of the game (config, track files, lines,
// shapes, meshes, image headers, series, demos) uses it.
//
// Where it differs from the standard scanf, readers rely on it: a literal mismatch
// returns -1 even after stored conversions, "%x" takes no "0x" prefix, a lone "."
// reads as 0, and "u", "e", "g" and "p" are not conversions (they end the call).
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "files/stream_internal.h"

namespace {

// White space of the C locale, whatever the process locale is.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int peek(stream* s) {
  int c = stream_getc(s);
  if (c >= 0) stream_unget(s, c);
  return c;
}

void take(stream* s) { stream_getc(s); }

int skip_space(stream* s) {
  int c;
  while ((c = peek(s)) >= 0 && is_space(c)) take(s);
  return c;
}

// Takes a leading "-" or "+" (the next character c) within the field's *left bytes;
// true for "-".
bool take_sign(stream* s, int c, int* left) {
  if (c != '-' && c != '+') return false;
  take(s);
  (*left)--;
  return c == '-';
}

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

enum size_flag { size_int, size_short, size_long, size_long_long };

// Builds 10^e (e >= 0) from binary powers of ten in extended precision.
long double power_of_ten(uint32_t e) {
  static const long double powers[] = {1e1L, 1e2L, 1e4L, 1e8L, 1e16L, 1e32L, 1e64L,
                                       1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L};
  long double p = 1.0L;
  for (; e >= 4096; e -= 4096) p *= 1e4096L;
  for (int bit = 11; bit >= 0; bit--)
    if (e & (1u << bit)) p *= powers[bit];
  return p;
}

void store_int(va_list* ap, size_flag size, uint32_t value) {
  switch (size) {
    case size_short: *va_arg(*ap, short*) = (short)(int16_t)(uint16_t)value; break;
    case size_long: *va_arg(*ap, long*) = (long)(int32_t)value; break;
    case size_long_long: *va_arg(*ap, long long*) = (long long)(int32_t)value; break;
    default: *va_arg(*ap, int*) = (int)(int32_t)value; break;
  }
}

int scan(stream* s, const char* format, va_list* ap) {
  const unsigned char* f = (const unsigned char*)format;
  int count = 0;
  const unsigned start = stream_position(s);
  // The end of the data where a conversion needs a byte.
  auto input_failure = [&]() { return count > 0 ? count : -1; };

  while (*f) {
    if (is_space(*f)) {
      f++;
      skip_space(s);
      continue;
    }
    if (*f != '%') {
      int c = stream_getc(s);
      if (c != *f) {
        if (c >= 0) stream_unget(s, c);
        return -1;
      }
      f++;
      continue;
    }
    f++;
    // Width, suppression and size flags, in any order.
    int width = 0;
    bool suppress = false;
    size_flag size = size_int;
    for (;; f++) {
      if (*f >= '0' && *f <= '9') {
        if (width < 100000000) width = width * 10 + (*f - '0');
      } else if (*f == '*') {
        suppress = true;
      } else if (*f == 'h') {
        size = size_short;
      } else if (*f == 'l') {
        size = size == size_long || size == size_long_long ? size_long_long : size_long;
      } else if (*f == 'L' || *f == 'q') {
        size = size_long_long;
      } else {
        break;
      }
    }
    const int conv = *f;
    if (conv == 0) return count;
    f++;
    const int limit_bytes = width > 0 ? width : INT_MAX;

    switch (conv) {
      case 'd': case 'i': case 'o': case 'x': case 'X': {
        int c = skip_space(s);
        if (c < 0) return input_failure();
        int left = limit_bytes;
        bool negative = take_sign(s, c, &left);
        unsigned base = conv == 'd' ? 10 : conv == 'o' ? 8 : 16;
        int digits = 0;
        if (conv == 'i') {
          c = left > 0 ? peek(s) : -1;
          if (c >= '1' && c <= '9') {
            base = 10;
          } else if (c == '0') {
            take(s);
            left--;
            digits = 1;
            c = left > 0 ? peek(s) : -1;
            if (c == 'x' || c == 'X') {
              take(s);
              left--;
              digits = 0;
              base = 16;
            } else {
              base = 8;
            }
          } else {
            return count;
          }
        }
        // Unsigned accumulation: wraps on overflow, never undefined.
        uint32_t value = 0;
        while (left > 0) {
          c = peek(s);
          if (c < 0) break;
          unsigned d = (unsigned)digit_value(c);
          if (d >= base) break;
          take(s);
          left--;
          value = value * base + d;
          digits++;
        }
        if (digits == 0) return count;
        if (negative) value = 0u - value;
        if (!suppress) {
          store_int(ap, size, value);
          count++;
        }
        break;
      }
      case 'f': {
        int c = skip_space(s);
        if (c < 0) return input_failure();
        int left = limit_bytes;
        bool negative = take_sign(s, c, &left);
        long double mantissa = 0.0L;
        int64_t exponent = 0;
        bool any = false, point = false;
        while (left > 0) {
          c = peek(s);
          if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10.0L + (c - '0');
            if (point) exponent--;
          } else if (c == '.' && !point) {
            point = true;
          } else {
            break;
          }
          take(s);
          left--;
          any = true;
        }
        if (!any) return count;  // no number: the next byte stays unread
        if (left > 0 && ((c = peek(s)) == 'e' || c == 'E')) {
          take(s);
          left--;
          bool exp_negative = false;
          if (left > 0 && ((c = peek(s)) == '-' || c == '+')) {
            exp_negative = c == '-';
            take(s);
            left--;
          }
          uint32_t e = 0;
          while (left > 0 && (c = peek(s)) >= '0' && c <= '9') {
            e = e * 10u + (uint32_t)(c - '0');
            take(s);
            left--;
          }
          int64_t signed_e = (int64_t)(int32_t)e;  // a 32-bit exponent, as written
          exponent += exp_negative ? -signed_e : signed_e;
        }
        // Far beyond the range of long double either way; keeps the loop short.
        if (exponent > 20000) exponent = 20000;
        if (exponent < -20000) exponent = -20000;
        long double value = exponent >= 0 ? mantissa * power_of_ten((uint32_t)exponent)
                                          : mantissa * (1.0L / power_of_ten((uint32_t)-exponent));
        if (negative) value = -value;
        if (!suppress) {
          if (size == size_long) *va_arg(*ap, double*) = (double)value;
          else if (size == size_long_long) *va_arg(*ap, long double*) = value;
          else *va_arg(*ap, float*) = (float)value;
          count++;
        }
        break;
      }
      case 's': {
        int c = skip_space(s);
        if (c < 0) return input_failure();
        char* dst = suppress ? nullptr : va_arg(*ap, char*);
        const int limit = width > 0 ? width : 1000000;
        int n = 0;
        while (n < limit && (c = peek(s)) >= 0 && !is_space(c)) {
          take(s);
          if (dst) dst[n] = (char)c;
          n++;
        }
        if (dst) {
          dst[n] = 0;
          count++;
        }
        break;
      }
      case 'c': {
        char* dst = suppress ? nullptr : va_arg(*ap, char*);
        const int n = width > 0 ? width : 1;
        for (int i = 0; i < n; i++) {
          int c = stream_getc(s);
          if (c < 0) return input_failure();
          if (dst) dst[i] = (char)c;
        }
        if (dst) count++;
        break;
      }
      case '[': {
        bool member[256] = {};
        bool negate = false;
        if (*f == '^') {
          negate = true;
          f++;
        }
        if (*f == 0) return count;
        member[*f] = true;  // the first byte is always a member, even "]"
        int prev = *f++;
        while (*f && *f != ']') {
          if (*f == '-' && f[1] && f[1] != ']') {
            for (int b = prev; b <= f[1]; b++) member[b] = true;
            prev = f[1];
            f += 2;
          } else {
            member[*f] = true;
            prev = *f++;
          }
        }
        if (*f != ']') return count;
        f++;
        char* dst = suppress ? nullptr : va_arg(*ap, char*);
        int c = peek(s);
        if (c < 0) return input_failure();
        const int limit = width > 0 ? width : 1000000;
        int n = 0;
        while (n < limit && (c = peek(s)) >= 0 && member[c] != negate) {
          take(s);
          if (dst) dst[n] = (char)c;
          n++;
        }
        if (n == 0) return count;
        if (dst) {
          dst[n] = 0;
          count++;
        }
        break;
      }
      case 'n': {
        if (!suppress) store_int(ap, size, stream_position(s) - start);
        break;
      }
      case '%': {
        int c = stream_getc(s);
        if (c != '%') {
          if (c >= 0) stream_unget(s, c);
          return -1;
        }
        break;
      }
      default:
        return count;
    }
  }
  return count;
}

}  // namespace

int stream_scanf(stream* s, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = scan(s, format, &ap);
  va_end(ap);
  return result;
}

int stream_printf(stream* s, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = vfprintf(s->file, format, ap);
  va_end(ap);
  return result;
}
