// StringPiece: a non-owning view of a run of bytes, passed where a function
// only reads text. It may hold zero bytes and is not zero-terminated; the
// viewed bytes must outlive the piece and must not change while it is used.
// Its searches follow std::string's, except for the empty-set rules of
// find_first_not_of and find_last_not_of noted below.
#ifndef BASE_STRING_PIECE_H_
#define BASE_STRING_PIECE_H_

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

namespace base {

class StringPiece {
 public:
  typedef size_t size_type;
  typedef const char* const_iterator;

  static constexpr size_type npos = static_cast<size_type>(-1);

  StringPiece() : ptr_(nullptr), length_(0) {}
  StringPiece(const char* str) : ptr_(str), length_(str ? strlen(str) : 0) {}
  StringPiece(const std::string& str) : ptr_(str.data()), length_(str.size()) {}
  StringPiece(const char* offset, size_type len) : ptr_(offset), length_(len) {}

  const char* data() const { return ptr_; }
  size_type size() const { return length_; }
  size_type length() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](size_type i) const { return ptr_[i]; }
  const_iterator begin() const { return ptr_; }
  const_iterator end() const { return ptr_ + length_; }

  // Copies min(n, length - pos) bytes from pos; nothing when pos is past the
  // end. Returns the count copied.
  size_type copy(char* buf, size_type n, size_type pos = 0) const;
  // Clamps pos and n to the piece.
  StringPiece substr(size_type pos, size_type n = npos) const;
  void CopyToString(std::string* target) const;
  void AppendToString(std::string* target) const;

  size_type find(const StringPiece& s, size_type pos = 0) const;
  size_type find(char c, size_type pos = 0) const;
  size_type rfind(const StringPiece& s, size_type pos = npos) const;
  size_type rfind(char c, size_type pos = npos) const;

  size_type find_first_of(const StringPiece& s, size_type pos = 0) const;
  // An empty set gives 0 whatever pos is.
  size_type find_first_not_of(const StringPiece& s, size_type pos = 0) const;
  size_type find_first_not_of(char c, size_type pos = 0) const;
  size_type find_last_of(const StringPiece& s, size_type pos = npos) const;
  // An empty set gives min(pos, length - 1).
  size_type find_last_not_of(const StringPiece& s, size_type pos = npos) const;
  size_type find_last_not_of(char c, size_type pos = npos) const;

 private:
  const char* ptr_;
  size_type length_;
};

bool operator==(const StringPiece& x, const StringPiece& y);

// Writes the bytes unchanged, zero bytes included.
std::ostream& operator<<(std::ostream& o, const StringPiece& piece);

}  // namespace base

#endif  // BASE_STRING_PIECE_H_
