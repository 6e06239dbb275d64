/*
 * Packs and unpacks a frame's parameters as a bit stream, and maps the codebook indices that are
 * sent in 7 bits. One table-driven walk, ForEachField, serves both directions, so writer and
 * reader agree on order and widths. It runs once per class, and a parameter is taken apart or
 * rebuilt over the three passes.
 */
#include "components/audio/ilbc/ilbc_frame.h"

#include <cstring>

namespace ilbc {
namespace {

// Bits of one parameter in each of the three classes.
struct Split {
  // The three counts add up to the parameter's width. Over the whole frame they come to 48, 64 and
  // 191 bits, which with the trailing bit fill the 38 bytes exactly.
  int bits[3];
};

constexpr Split kLsfBits[3] = {{{6, 0, 0}}, {{7, 0, 0}}, {{7, 0, 0}}};
constexpr Split kStartBits = {{2, 0, 0}};
constexpr Split kStateFirstBits = {{1, 0, 0}};
constexpr Split kScaleBits = {{6, 0, 0}};
constexpr Split kStateBits = {{0, 1, 2}};
constexpr Split kExtraCbBits[kStages] = {{{6, 0, 1}}, {{0, 0, 7}}, {{0, 0, 7}}};
constexpr Split kExtraGainBits[kStages] = {{{2, 0, 3}},
                                           {{1, 1, 2}},
                                           {{0, 0, 3}}};
constexpr Split kCbBits[kCodedSubframes * kStages] = {{{7, 0, 1}}, {{0, 0, 7}},
                                                      {{0, 0, 7}}, {{0, 0, 8}},
                                                      {{0, 0, 8}}, {{0, 0, 8}}};
constexpr Split kGainBits[kCodedSubframes * kStages] = {
    {{1, 2, 2}}, {{1, 1, 2}}, {{0, 0, 3}},
    {{1, 1, 3}}, {{0, 2, 2}}, {{0, 0, 3}}};

// Visits every parameter in the order of the layout, once per class.
template <typename Params, typename Visit>
void ForEachField(Params& p, int cls, Visit visit) {
  for (int k = 0; k < 3; ++k)
    visit(p.lsf[k], kLsfBits[k], cls);
  visit(p.start, kStartBits, cls);
  visit(p.state_first, kStateFirstBits, cls);
  visit(p.scale, kScaleBits, cls);
  for (int k = 0; k < kStateShort; ++k)
    visit(p.state[k], kStateBits, cls);
  for (int k = 0; k < kStages; ++k)
    visit(p.extra_cb[k], kExtraCbBits[k], cls);
  for (int k = 0; k < kStages; ++k)
    visit(p.extra_gain[k], kExtraGainBits[k], cls);
  for (int k = 0; k < kCodedSubframes * kStages; ++k)
    visit(p.cb[k], kCbBits[k], cls);
  for (int k = 0; k < kCodedSubframes * kStages; ++k)
    visit(p.gain[k], kGainBits[k], cls);
}

class BitWriter {
 public:
  // Put only sets bits, so the buffer has to start out cleared.
  explicit BitWriter(uint8_t* out) : out_(out) {
    std::memset(out, 0, kFrameBytes);
  }
  void Put(unsigned value, int bits) {
    for (int b = bits - 1; b >= 0; --b, ++pos_) {
      if ((value >> b) & 1u)
        out_[pos_ / 8] |= static_cast<uint8_t>(0x80u >> (pos_ % 8));
    }
  }

 private:
  uint8_t* out_;
  int pos_ = 0;
};

class BitReader {
 public:
  explicit BitReader(const uint8_t* in) : in_(in) {}
  unsigned Get(int bits) {
    unsigned value = 0;
    for (int b = 0; b < bits; ++b, ++pos_)
      value = (value << 1) | ((in_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
    return value;
  }

 private:
  const uint8_t* in_;
  int pos_ = 0;
};

}  // namespace

void PackFrame(const FrameParams& params, uint8_t out[kFrameBytes]) {
  BitWriter writer(out);
  for (int cls = 0; cls < 3; ++cls) {
    ForEachField(params, cls, [&](const int& value, const Split& s, int c) {
      // Counts the bits left for later classes. A gain of 17 (10001) split 1, 2, 2 is shifted by
      // 4, 2 and 0 and goes out as 1, 00 and 01.
      int below = 0;
      for (int later = c + 1; later < 3; ++later)
        below += s.bits[later];
      writer.Put(
          static_cast<unsigned>(value) >> below & ((1u << s.bits[c]) - 1),
          s.bits[c]);
    });
  }
  writer.Put(0, 1);
}

bool UnpackFrame(const uint8_t in[kFrameBytes], FrameParams* params) {
  *params = FrameParams();
  // The fields must be zero at this point, since each pass shifts new bits in below the old: 17 is
  // rebuilt as 1, 4, 17.
  BitReader reader(in);
  for (int cls = 0; cls < 3; ++cls) {
    ForEachField(*params, cls, [&](int& value, const Split& s, int c) {
      value = static_cast<int>((static_cast<unsigned>(value) << s.bits[c]) |
                               reader.Get(s.bits[c]));
    });
  }
  return params->start >= 1 && reader.Get(1) == 0;
}

// Closes the gaps between the codable ranges: 108..171 becomes 44..107 and 236..255 becomes
// 108..127. Check Codable first: an index of 50 would stay 50 and come back as 114.
void ToCodedIndices(int cb[kStages]) {
  for (int k = 1; k < kStages; ++k) {
    if (cb[k] >= 108 && cb[k] < 172)
      cb[k] -= 64;
    else if (cb[k] >= 236)
      cb[k] -= 128;
  }
}

void FromCodedIndices(int cb[kStages]) {
  for (int k = 1; k < kStages; ++k) {
    if (cb[k] >= 44 && cb[k] < 108)
      cb[k] += 64;
    else if (cb[k] >= 108 && cb[k] < 128)
      cb[k] += 128;
  }
}

bool Codable(int slot, int stage, int index) {
  // Other slots and stage 0 have 8 bits and take any index. The ranges below hold 44 + 64 + 20 =
  // 128 values, just what 7 bits can carry.
  if (slot != 1 || stage == 0)
    return true;
  return index < 44 || (index >= 108 && index < 172) || index >= 236;
}

}  // namespace ilbc
