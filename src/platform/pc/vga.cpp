// SPDX-License-Identifier: MIT
#include "platform/pc/vga.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/api/simd.h"
#include "platform/pc/io.h"

#if VULY_VECTOR
#include <immintrin.h>
#endif

namespace pc::vga {

const uint8_t attribute_palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

namespace detail {
access_path path{};
uint32_t latches = 0;
uint32_t memory[plane_size]{};
std::atomic<bool> changed{false};
bool written = false;
}  // namespace detail

namespace {

using detail::all_planes;
using detail::memory;
using detail::path;
using detail::planes_of;

// Sequencer registers.
constexpr uint8_t seq_map_mask = 0x02;
constexpr int seq_count = 5;  // reset, clocking mode, map mask, character map, memory mode

// Graphics Controller registers.
constexpr uint8_t gc_set_reset = 0x00;
constexpr uint8_t gc_enable_set_reset = 0x01;
constexpr uint8_t gc_color_compare = 0x02;
constexpr uint8_t gc_data_rotate = 0x03;  // bits 2..0 rotate count, bits 4..3 function
constexpr uint8_t gc_read_map_select = 0x04;
constexpr uint8_t gc_graphics_mode = 0x05;  // bits 1..0 write mode, bit 3 read mode
constexpr uint8_t gc_color_dont_care = 0x07;
constexpr uint8_t gc_bit_mask = 0x08;
constexpr int gc_count = 9;

// What the BIOS leaves in the registers after setting mode 12h.
constexpr uint8_t bios_sequencer[seq_count] = {
    0x03,  // reset: both halves running
    0x01,  // clocking mode: 8-dot characters
    0x0F,  // map mask: all four planes
    0x00,  // character map select
    0x06,  // memory mode: extended memory, odd/even off
};
constexpr uint8_t bios_graphics[gc_count] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x05,  // miscellaneous: graphics, A000h for 64 KiB
    0x0F,  // colour don't care: compare all planes
    0xFF,  // bit mask: every bit from the CPU
};

struct dac_state {
  uint8_t rgb[256][3];
  uint8_t pixel_mask;  // 3C6h: ANDed with the colour before the look-up
  uint8_t write_index, write_component;
  uint8_t pending[3];  // a register changes only when its blue arrives
  uint8_t read_index, read_component;
  bool reading;  // the last index written was the read index (3C7h)
};

struct adapter {
  uint8_t mode;
  uint8_t seq_index;
  uint8_t sequencer[seq_count];
  uint8_t gc_index;
  uint8_t graphics[gc_count];
  dac_state dac;
};
adapter vga{};
// The count generation() hands out; the lock makes a second caller wait until
// the change the first one took from the mark is counted.
uint64_t generation_count = 0;
std::mutex generation_mutex;
std::thread::id adapter_thread;  // the program's, from the last reset

void publish_writes() {
  if (!detail::written) return;
  detail::written = false;
  detail::mark_changed();
}

// The Graphics Controller's write registers as a write off the plain path uses
// them, recomputed with the access path: a switch and a few operations a byte.
struct write_registers {
  uint32_t set_reset;  // planes_of(Set/Reset)
  uint32_t enabled;    // planes_of(Enable Set/Reset)
  uint32_t bit_mask;   // all_planes(Bit Mask)
  uint8_t bit_mask_byte;
  uint8_t mode;      // write mode 0..3
  uint8_t rotation;  // Data Rotate's count
  uint8_t function;  // 0 replace, 1 AND, 2 OR, 3 XOR with the latches
};
write_registers writes{};

void recompute_path() {
  const uint8_t* gc = vga.graphics;
  path.read_shift = uint8_t(8 * (gc[gc_read_map_select] & 0x03));
  path.color_compare = (gc[gc_graphics_mode] & 0x08) != 0;
  path.map_mask = planes_of(vga.sequencer[seq_map_mask] & 0x0F);
  path.plain_write = (gc[gc_graphics_mode] & 0x03) == 0 && (gc[gc_data_rotate] & 0x1F) == 0 &&
                     (gc[gc_enable_set_reset] & 0x0F) == 0 && gc[gc_bit_mask] == 0xFF;
  writes.set_reset = planes_of(gc[gc_set_reset] & 0x0F);
  writes.enabled = planes_of(gc[gc_enable_set_reset] & 0x0F);
  writes.bit_mask = all_planes(gc[gc_bit_mask]);
  writes.bit_mask_byte = gc[gc_bit_mask];
  writes.mode = gc[gc_graphics_mode] & 0x03;
  writes.rotation = gc[gc_data_rotate] & 0x07;
  writes.function = (gc[gc_data_rotate] >> 3) & 0x03;
}

uint8_t rotate(uint8_t value) {
  const int n = writes.rotation;
  return uint8_t((value >> n) | (value << (8 - n)));
}

uint32_t combine_with_latches(uint32_t data, uint32_t latch) {
  switch (writes.function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

// The default DAC of the 16-colour modes: the EGA's 64 colours, each component
// two bits (a primary worth 2/3 of full scale, a secondary worth 1/3).
void load_default_dac() {
  for (int reg = 0; reg < 64; ++reg) {
    const auto level = [reg](int primary, int secondary) {
      return uint8_t(((reg >> primary) & 1) * 42 + ((reg >> secondary) & 1) * 21);
    };
    vga.dac.rgb[reg][0] = level(2, 5);
    vga.dac.rgb[reg][1] = level(1, 4);
    vga.dac.rgb[reg][2] = level(0, 3);
  }
}

void reset_registers() {
  std::memcpy(vga.sequencer, bios_sequencer, sizeof vga.sequencer);
  std::memcpy(vga.graphics, bios_graphics, sizeof vga.graphics);
  vga.seq_index = 0;
  vga.gc_index = 0;
  vga.dac.pixel_mask = 0xFF;
  vga.dac.write_index = vga.dac.write_component = 0;
  vga.dac.read_index = vga.dac.read_component = 0;
  vga.dac.reading = false;
  detail::latches = 0;
  recompute_path();
}

uint8_t port_read(uint16_t port) {
  dac_state& dac = vga.dac;
  switch (port) {
    case 0x3C4: return vga.seq_index;
    case 0x3C5: return vga.seq_index < seq_count ? vga.sequencer[vga.seq_index] : 0xFF;
    case 0x3CE: return vga.gc_index;
    case 0x3CF: return vga.gc_index < gc_count ? vga.graphics[vga.gc_index] : 0xFF;
    case 0x3C6: return dac.pixel_mask;
    case 0x3C7: return dac.reading ? 0x03 : 0x00;  // DAC state: reading or writing
    case 0x3C8: return dac.write_index;
    case 0x3C9: {
      const uint8_t value = dac.rgb[dac.read_index][dac.read_component];
      if (++dac.read_component == 3) {
        dac.read_component = 0;
        ++dac.read_index;
      }
      return value;
    }
    default: return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  publish_writes();
  dac_state& dac = vga.dac;
  switch (port) {
    case 0x3C4: vga.seq_index = value & 0x07; break;
    case 0x3C5:
      if (vga.seq_index < seq_count) vga.sequencer[vga.seq_index] = value;
      // Of the Sequencer, only the Map Mask takes part in an access.
      path.map_mask = planes_of(vga.sequencer[seq_map_mask] & 0x0F);
      break;
    case 0x3CE: vga.gc_index = value & 0x0F; break;
    case 0x3CF:
      if (vga.gc_index < gc_count) vga.graphics[vga.gc_index] = value;
      recompute_path();
      break;
    case 0x3C6:
      dac.pixel_mask = value;
      detail::mark_changed();
      break;
    case 0x3C7:
      dac.read_index = value;
      dac.read_component = 0;
      dac.reading = true;
      break;
    case 0x3C8:
      dac.write_index = value;
      dac.write_component = 0;
      dac.reading = false;
      break;
    case 0x3C9:
      dac.pending[dac.write_component] = value & 0x3F;
      if (++dac.write_component == 3) {
        std::memcpy(dac.rgb[dac.write_index], dac.pending, 3);
        dac.write_component = 0;
        ++dac.write_index;
        detail::mark_changed();
      }
      break;
    default: break;
  }
}

constexpr uint32_t to_8bit(uint8_t v) { return uint32_t(v) * 4 + v / 16; }

// spread[b]: byte i holds bit 7 - i of b, so that pixel i of a plane byte lands in
// byte i of the word.
struct spread_table {
  uint64_t word[256];
  constexpr spread_table() : word{} {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) word[b] |= uint64_t(1) << (8 * i);
  }
};
constexpr spread_table spread;

// What a write of value makes of the latches before the Map Mask takes the
// planes it enables: the data from the write mode, the pixels it replaces (the
// bit mask, narrowed in write mode 3), the latches' own elsewhere.
struct write_terms {
  uint32_t data, mask;
};

write_terms terms_of(uint8_t value, uint32_t latch) {
  const write_registers& w = writes;
  switch (w.mode) {
    case 0: {
      const uint32_t data = (all_planes(rotate(value)) & ~w.enabled) | (w.set_reset & w.enabled);
      return {combine_with_latches(data, latch), w.bit_mask};
    }
    case 1:  // the latches go back unchanged: a screen-to-screen copy
      return {latch, 0xFFFFFFFFu};
    case 2:
      return {combine_with_latches(planes_of(value & 0x0F), latch), w.bit_mask};
    default:  // 3: the rotated byte narrows the bit mask; set/reset gives the colour
      return {combine_with_latches(w.set_reset, latch), all_planes(rotate(value) & w.bit_mask_byte)};
  }
}

uint32_t write_result(uint8_t value, uint32_t latch) {
  const write_terms t = terms_of(value, latch);
  return (t.data & t.mask) | (latch & ~t.mask);
}

// Whether a write's data and mask owe nothing to the latches: the function
// replaces and the write mode is not the latch copy. The latches then count only
// where the mask is clear, so a write of what was just read there keeps those
// pixels as they are.
bool replaces() { return writes.function == 0 && writes.mode != 1; }

}  // namespace

namespace detail {

uint8_t read_color_compare() {
  const uint8_t compare = vga.graphics[gc_color_compare];
  const uint8_t care = vga.graphics[gc_color_dont_care];
  uint8_t match = 0xFF;
  for (int k = 0; k < 4; ++k)
    if (care & (1 << k))
      match &= uint8_t(~(uint8_t(detail::latches >> (8 * k)) ^ ((compare >> k) & 1 ? 0xFF : 0x00)));
  return match;
}

void write_general(uint16_t offset, uint8_t value) {
  const uint32_t result = write_result(value, detail::latches);
  memory[offset] = (memory[offset] & ~path.map_mask) | (result & path.map_mask);
  written = true;
}

}  // namespace detail

namespace {

// A run where no faster path fits: each byte through read and write.
void general_run(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set) {
  for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride))
    write(offset, uint8_t((read(offset) & keep) | set));
}

// The last offset of a run, past the segment's end when it wraps in 16 bits.
inline int64_t last_of(uint16_t offset, int count, uint16_t stride) {
  return offset + int64_t(count - 1) * stride;
}

// Each word of a run becomes (word & ~mask) | bits; returns the last word as it
// was before, which a read there would have loaded into the latches.
uint32_t masked_store(uint16_t offset, int count, uint16_t stride, uint32_t mask, uint32_t bits) {
  const int64_t last = last_of(offset, count, stride);
  uint32_t word = 0;
  if (last >= int64_t(plane_size)) {
    for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride)) {
      word = memory[offset];
      memory[offset] = (word & ~mask) | bits;
    }
    return word;
  }
  if (stride == 1 && mask == 0xFFFFFFFFu) {  // `rep stosb` into all four planes
    word = memory[last];
    if (bits == all_planes(uint8_t(bits)))  // black or white, as a clear has it: bytes alike
      std::memset(memory + offset, uint8_t(bits), size_t(last - offset + 1) * sizeof memory[0]);
    else
      std::fill(memory + offset, memory + last + 1, bits);
    return word;
  }
  for (int at = offset; at <= int(last); at += stride) {
    word = memory[at];
    memory[at] = (word & ~mask) | bits;
  }
  return word;
}

// The word after a plain write of (byte & keep) | set, the byte read from it.
// (byte & keep) | set in every enabled plane is the byte in every plane, masked
// by keep's planes, with set's planes added.
inline uint32_t modified(uint32_t word, unsigned shift, uint32_t map_mask, uint32_t keep_planes,
                         uint32_t set_planes) {
  return (word & ~map_mask) | (all_planes(uint8_t(word >> shift)) & keep_planes) | set_planes;
}

// One run on the plain path, offset .. last (within the segment); returns the
// last word read, which the latches hold afterwards.
inline uint32_t plain_run(int offset, int last, uint16_t stride, uint8_t keep, uint8_t set,
                          unsigned shift, uint32_t map_mask) {
  const uint32_t keep_planes = all_planes(keep) & map_mask;
  const uint32_t set_planes = all_planes(set) & map_mask;
  uint32_t word = 0;
#pragma GCC unroll 2
  for (int at = offset; at <= last; at += stride) {
    word = memory[at];
    memory[at] = modified(word, shift, map_mask, keep_planes, set_planes);
  }
  return word;
}

// Whether eight runs are one byte each, looked at before anything else is.
inline bool eight_singles(const int16_t* counts) {
  constexpr uint64_t ones = 0x0001000100010001u;
  uint64_t low = 0, high = 0;
  std::memcpy(&low, counts, 8);
  std::memcpy(&high, counts + 4, 8);
  return low == ones && high == ones;
}

#if VULY_VECTOR

// Whether the eight single-byte runs from `first` all find their bytes as they
// would leave them: then no run changes a word that another reads, whatever
// their order, and the eighth's word is the last one read. A steady spectrum asks
// for little more.
VULY_AVX2 bool eight_unchanged(const runs& r, int first, unsigned shift,
                                                      uint32_t map_mask, uint32_t& last_word) {
  const __m256i offset =
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.offset + first)));
  const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(memory), offset, 4);
  const __m256i keep =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.keep + first)));
  const __m256i set =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.set + first)));
  const __m256i value = _mm256_or_si256(
      _mm256_and_si256(_mm256_srl_epi32(word, _mm_cvtsi32_si128(int(shift))), keep), set);
  // The value's byte in all four planes of its word.
  const __m256i planes = _mm256_shuffle_epi8(
      value, _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                              0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  const __m256i change =
      _mm256_and_si256(_mm256_xor_si256(planes, word), _mm256_set1_epi32(int(map_mask)));
  if (!_mm256_testz_si256(change, change)) return false;
  last_word = uint32_t(_mm256_extract_epi32(word, 7));
  return true;
}

bool eight_at_once() { return simd::avx2(); }

#else

bool eight_unchanged(const runs&, int, unsigned, uint32_t, uint32_t&) { return false; }
bool eight_at_once() { return false; }

#endif

}  // namespace

void fill(uint16_t offset, int count, uint16_t stride, uint8_t value) {
  if (count <= 0) return;
  // Writes leave the latches alone, so every write of the run makes the same
  // word of them: one masked store, whatever the write mode.
  const uint32_t result = path.plain_write ? all_planes(value) : write_result(value, detail::latches);
  masked_store(offset, count, stride, path.map_mask, result & path.map_mask);
  detail::written = true;
}

void modify(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set) {
  if (count <= 0) return;
  const int64_t last = last_of(offset, count, stride);
  if (path.plain_write && !path.color_compare && last < int64_t(plane_size)) {
    detail::latches = plain_run(offset, int(last), stride, keep, set, path.read_shift, path.map_mask);
    detail::written = true;
  } else if (keep == 0 && replaces()) {
    // The byte written is `set` whatever was read, and the latches it is combined
    // with are the very word it goes to: the pixels of the mask take the data, the
    // others stay. A masked store again, the latches the last word read.
    const write_terms t = terms_of(set, 0);
    const uint32_t mask = t.mask & path.map_mask;
    detail::latches = masked_store(offset, count, stride, mask, t.data & mask);
    detail::written = true;
  } else {
    general_run(offset, count, stride, keep, set);
  }
}

void modify_each(uint16_t offset, int count, uint16_t stride, uint8_t keep, const uint8_t* sets) {
  if (count <= 0) return;
  if (last_of(offset, count, stride) >= int64_t(plane_size)) {
    for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride))
      write(offset, uint8_t((read(offset) & keep) | sets[i]));
    return;
  }
  const uint32_t map_mask = path.map_mask;
  uint32_t word = 0;
  if (path.plain_write && !path.color_compare) {
    const unsigned shift = path.read_shift;
    const uint32_t keep_planes = all_planes(keep) & map_mask;
    for (int i = 0, at = offset; i < count; ++i, at += stride) {
      word = memory[at];
      memory[at] = modified(word, shift, map_mask, keep_planes, all_planes(sets[i]) & map_mask);
    }
  } else if (keep == 0 && writes.mode == 3 && writes.function == 0) {
    // As in modify(), a byte at a time: the rows of a glyph each pick pixels of
    // their own to take the Set/Reset colour.
    const uint32_t colour = writes.set_reset & map_mask;
    const uint8_t bit_mask = writes.bit_mask_byte;
    for (int i = 0, at = offset; i < count; ++i, at += stride) {
      const uint32_t mask = all_planes(uint8_t(rotate(sets[i]) & bit_mask)) & map_mask;
      word = memory[at];
      memory[at] = (word & ~mask) | (colour & mask);
    }
  } else if (keep == 0 && replaces()) {
    for (int i = 0, at = offset; i < count; ++i, at += stride) {
      const write_terms t = terms_of(sets[i], 0);
      const uint32_t mask = t.mask & map_mask;
      word = memory[at];
      memory[at] = (word & ~mask) | (t.data & mask);
    }
  } else {
    for (int i = 0, at = offset; i < count; ++i, at += stride)
      write(uint16_t(at), uint8_t((read(uint16_t(at)) & keep) | sets[i]));
    return;
  }
  detail::latches = word;
  detail::written = true;
}

void modify_runs(const runs& r, uint16_t stride) {
  // In registers: the stores into the planes could alias the list and the path.
  const uint16_t* const offsets = r.offset;
  const int16_t* const counts = r.count;
  const uint8_t* const keeps = r.keep;
  const uint8_t* const sets = r.set;
  const int n = r.n;
  if (path.color_compare || !path.plain_write) {
    for (int i = 0; i < n; ++i) modify(offsets[i], counts[i], stride, keeps[i], sets[i]);
    return;
  }
  const unsigned shift = path.read_shift;
  const uint32_t map_mask = path.map_mask;
  const bool by_eight = eight_at_once();
  uint32_t word = detail::latches;
  bool any = false;
  for (int i = 0; i < n;) {
    if (by_eight && i + 8 <= n && eight_singles(counts + i) &&
        eight_unchanged(r, i, shift, map_mask, word)) {
      any = true;
      i += 8;
      continue;
    }
    for (const int end = std::min(i + 8, n); i < end; ++i) {
      const int offset = offsets[i], count = counts[i];
      if (count <= 0) continue;
      const int last = offset + (count - 1) * stride;
      if (last >= int(plane_size)) {
        // Wraps in 16 bits: byte by byte, the latches as the runs so far left them.
        detail::latches = word;
        general_run(uint16_t(offset), count, stride, keeps[i], sets[i]);
        word = detail::latches;
        continue;
      }
      // Whether a bar's pixels are cleared or set follows the spectrum, which no
      // prediction does: a short run takes the loop for both, a long one (where
      // the miss costs less than the steps) its own.
      const uint8_t keep = keeps[i], set = sets[i];
      if (count < 16) {
        word = plain_run(offset, last, stride, keep, set, shift, map_mask);
      } else if (set == 0) {
        word = plain_run(offset, last, stride, keep, 0, shift, map_mask);
      } else if (keep == 0xFF) {
        word = plain_run(offset, last, stride, 0xFF, set, shift, map_mask);
      } else {
        word = plain_run(offset, last, stride, keep, set, shift, map_mask);
      }
      any = true;
    }
  }
  detail::latches = word;
  if (any) detail::written = true;
}

void init() {
  io::claim(0x3C4, 2, port_read, port_write);  // Sequencer index, data
  io::claim(0x3CE, 2, port_read, port_write);  // Graphics Controller index, data
  io::claim(0x3C6, 4, port_read, port_write);  // DAC pixel mask, read index, write index, data
}

void set_mode(uint8_t new_mode) {
  vga.mode = new_mode;
  if (new_mode == 0x12) {
    std::memset(memory, 0, sizeof memory);
    reset_registers();
    load_default_dac();
  }
  detail::mark_changed();
}

uint8_t mode() { return vga.mode; }

uint8_t& plane_byte(int plane, uint16_t offset) {
  assert(plane >= 0 && plane < 4);
  // Plane k is the k-th least significant byte, wherever the machine stores it.
  const int byte = std::endian::native == std::endian::little ? plane : 3 - plane;
  return reinterpret_cast<uint8_t*>(&memory[offset])[byte];
}

void note_change() { detail::mark_changed(); }

void set_dac(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
  vga.dac.rgb[reg][0] = red & 0x3F;
  vga.dac.rgb[reg][1] = green & 0x3F;
  vga.dac.rgb[reg][2] = blue & 0x3F;
  detail::mark_changed();
}

void get_dac(uint8_t reg, uint8_t* red, uint8_t* green, uint8_t* blue) {
  *red = vga.dac.rgb[reg][0];
  *green = vga.dac.rgb[reg][1];
  *blue = vga.dac.rgb[reg][2];
}

uint8_t pixel(int x, int y) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  const uint32_t offset = uint32_t(y) * bytes_per_row + uint32_t(x) / 8;
  const int bit = 7 - x % 8;
  const uint32_t word = memory[offset];
  uint8_t color = 0;
  for (int k = 0; k < 4; ++k) color |= uint8_t(((word >> (8 * k + bit)) & 1) << k);
  return color;
}

void to_rgb(uint32_t* out) {
  uint32_t colors[16];
  for (int c = 0; c < 16; ++c) {
    const uint8_t* rgb = vga.dac.rgb[attribute_palette[c] & vga.dac.pixel_mask];
    colors[c] = to_8bit(rgb[0]) << 16 | to_8bit(rgb[1]) << 8 | to_8bit(rgb[2]);
  }
  for (uint32_t offset = 0; offset < uint32_t(width / 8 * height); ++offset) {
    const uint32_t word = memory[offset];
    const uint64_t eight = spread.word[word & 0xFF] | spread.word[(word >> 8) & 0xFF] << 1 |
                           spread.word[(word >> 16) & 0xFF] << 2 | spread.word[word >> 24] << 3;
    for (int i = 0; i < 8; ++i) *out++ = colors[(eight >> (8 * i)) & 0x0F];
  }
}

uint64_t generation() {
  if (std::this_thread::get_id() == adapter_thread) publish_writes();
  std::lock_guard lock(generation_mutex);
  if (detail::changed.exchange(false, std::memory_order_acq_rel)) ++generation_count;
  return generation_count;
}

void reset() {
  adapter_thread = std::this_thread::get_id();
  detail::written = false;
  std::memset(memory, 0, sizeof memory);
  std::memset(vga.dac.rgb, 0, sizeof vga.dac.rgb);
  reset_registers();
  load_default_dac();
  vga.mode = 0x03;  // the BIOS starts in the colour text mode
  detail::mark_changed();
}

}  // namespace pc::vga
