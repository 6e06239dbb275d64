/*
 * Compares, copies and searches the viewed bytes. Searches for a byte or a set of bytes run
 * through two scanning templates, one forward and one backward, that take the test as a predicate;
 * text searches use std::search and std::find_end. The set searches first settle an empty piece or
 * set, then pass a one-byte set to the single-byte search, and build a lookup table for larger
 * sets.
 */
#include "base/string_piece.h"

#include <algorithm>
#include <ostream>

namespace base {

namespace {

// Sets of two or more bytes are tested by one lookup per position.
class ByteSet {
 public:
  // The cast keeps the index within 0 to 255; where char is signed, byte 0xE9 would otherwise
  // index at -23.
  explicit ByteSet(const StringPiece& set) {
    for (char c : set)
      member_[static_cast<unsigned char>(c)] = true;
  }
  bool Has(char c) const { return member_[static_cast<unsigned char>(c)]; }

 private:
  bool member_[256] = {};
};

// First position at or after pos whose byte satisfies pred.
template <typename Pred>
size_t FirstWhere(const StringPiece& piece, size_t pos, Pred pred) {
  // A pos at or past the end skips the loop and gives npos, so callers need no check of their own.
  for (size_t i = pos; i < piece.size(); ++i) {
    if (pred(piece[i]))
      return i;
  }
  return StringPiece::npos;
}

// Last position at or before min(pos, size - 1) whose byte satisfies pred.
template <typename Pred>
size_t LastWhere(const StringPiece& piece, size_t pos, Pred pred) {
  // Without this check size() - 1 would wrap and the scan would read outside the piece.
  if (piece.empty())
    return StringPiece::npos;
  // The loop has no condition because an unsigned i is never below zero. The test for 0 comes
  // after that position is examined and before --i could wrap.
  for (size_t i = std::min(pos, piece.size() - 1);; --i) {
    if (pred(piece[i]))
      return i;
    if (i == 0)
      return StringPiece::npos;
  }
}

}  // namespace

// Comparing sizes first keeps memcmp within both pieces. Empty pieces skip it because their
// pointers may be null.
bool operator==(const StringPiece& x, const StringPiece& y) {
  return x.size() == y.size() &&
         (x.empty() || memcmp(x.data(), y.data(), x.size()) == 0);
}

std::ostream& operator<<(std::ostream& o, const StringPiece& piece) {
  o.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  return o;
}

StringPiece::size_type StringPiece::copy(char* buf,
                                         size_type n,
                                         size_type pos) const {
  // Must precede length_ - pos, which would wrap. A pos equal to length_ passes and gives a count
  // of 0.
  if (pos > length_)
    return 0;
  size_type count = std::min(n, length_ - pos);
  if (count)
    memcpy(buf, ptr_ + pos, count);
  return count;
}

StringPiece StringPiece::substr(size_type pos, size_type n) const {
  // Clamping pos first keeps the subtraction from wrapping: on "hello", substr(9, 2) becomes
  // position 5 with length 0. The result views the same bytes.
  pos = std::min(pos, length_);
  return StringPiece(ptr_ + pos, std::min(n, length_ - pos));
}

void StringPiece::CopyToString(std::string* target) const {
  // An empty piece may hold a null pointer, so it is cleared without passing ptr_ to assign.
  if (empty())
    target->clear();
  else
    target->assign(ptr_, length_);
}

void StringPiece::AppendToString(std::string* target) const {
  if (!empty())
    target->append(ptr_, length_);
}

StringPiece::size_type StringPiece::find(const StringPiece& s,
                                         size_type pos) const {
  if (pos > length_)
    return npos;
  const char* found = std::search(begin() + pos, end(), s.begin(), s.end());
  size_type at = found - begin();
  // A failed search leaves at equal to length_, so adding a non-empty needle's length exceeds
  // length_ and gives npos. An empty needle matches at pos itself, even at the end: 6 + 0 <= 6
  // gives 6.
  return at + s.length_ <= length_ ? at : npos;
}

StringPiece::size_type StringPiece::find(char c, size_type pos) const {
  return FirstWhere(*this, pos, [c](char b) { return b == c; });
}

StringPiece::size_type StringPiece::rfind(const StringPiece& s,
                                          size_type pos) const {
  if (length_ < s.length_)
    return npos;
  // std::find_end returns its end for an empty needle, which the last line would take for no
  // match.
  if (s.empty())
    return std::min(length_, pos);
  // Limits where a match may end so that it starts at or before pos. In "abcabc", rfind("abc", 2)
  // gives 2 + 3 = 5, which excludes the match at 3 and finds the one at 0.
  const char* last = begin() + std::min(length_ - s.length_, pos) + s.length_;
  const char* found = std::find_end(begin(), last, s.begin(), s.end());
  return found != last ? static_cast<size_type>(found - begin()) : npos;
}

StringPiece::size_type StringPiece::rfind(char c, size_type pos) const {
  return LastWhere(*this, pos, [c](char b) { return b == c; });
}

StringPiece::size_type StringPiece::find_first_of(const StringPiece& s,
                                                  size_type pos) const {
  if (empty() || s.empty())
    return npos;
  if (s.length_ == 1)
    return find(s[0], pos);
  ByteSet set(s);
  return FirstWhere(*this, pos, [&set](char b) { return set.Has(b); });
}

StringPiece::size_type StringPiece::find_first_not_of(const StringPiece& s,
                                                      size_type pos) const {
  // Tested before the empty set, so an empty piece gives npos and not 0.
  if (empty())
    return npos;
  if (s.empty())
    return 0;
  if (s.length_ == 1)
    return find_first_not_of(s[0], pos);
  ByteSet set(s);
  return FirstWhere(*this, pos, [&set](char b) { return !set.Has(b); });
}

StringPiece::size_type StringPiece::find_first_not_of(char c,
                                                      size_type pos) const {
  return FirstWhere(*this, pos, [c](char b) { return b != c; });
}

StringPiece::size_type StringPiece::find_last_of(const StringPiece& s,
                                                 size_type pos) const {
  if (empty() || s.empty())
    return npos;
  if (s.length_ == 1)
    return rfind(s[0], pos);
  ByteSet set(s);
  return LastWhere(*this, pos, [&set](char b) { return set.Has(b); });
}

StringPiece::size_type StringPiece::find_last_not_of(const StringPiece& s,
                                                     size_type pos) const {
  // Also keeps length_ - 1 below from wrapping.
  if (empty())
    return npos;
  if (s.empty())
    return std::min(pos, length_ - 1);
  if (s.length_ == 1)
    return find_last_not_of(s[0], pos);
  ByteSet set(s);
  return LastWhere(*this, pos, [&set](char b) { return !set.Has(b); });
}

StringPiece::size_type StringPiece::find_last_not_of(char c,
                                                     size_type pos) const {
  return LastWhere(*this, pos, [c](char b) { return b != c; });
}

}  // namespace base
